// Opens and closes the built plug-in's editor through JUCE's VST3 hosting while the host does what hosts do around it.
#include "support/HostedPluginFixture.h"

#include <atomic>
#include <thread>

namespace
{
class HostedEditor : public HostedPluginFixture
{
protected:
    void TearDown() override
    {
        editor.reset();
        instance.reset();
    }

    static void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (HostedEditor, OpensItsOwnEditorAtItsInitialSize)
{
    editor.reset (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // The host's window takes the size of the plug-in's own view: the panel editor's initial size.
    EXPECT_EQ (editor->getWidth(), 1450);
    EXPECT_EQ (editor->getHeight(), 545);
}

TEST_F (HostedEditor, SurvivesBeingOpenedAndClosedWhileTheHostRestoresAndAutomates)
{
    // A state the host saved earlier, with a preset, a channel and the controls moved.
    auto& parameters = instance->getParameters();
    for (int i = 0; i < 41; ++i)
        parameters[i]->setValueNotifyingHost (static_cast<float> (i % 7) / 6.0f);

    juce::MemoryBlock savedState;
    instance->getStateInformation (savedState);

    instance->prepareToPlay (48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 }, blocks { 0 }, threadsDone { 0 };

    // The host restores the state on a worker thread and automates from its audio thread, both while the editor comes
    // and goes on the message thread.
    std::thread restorer ([&]
    {
        while (! stop.load() || restores.load() == 0)
        {
            instance->setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
            ++restores;
            std::this_thread::yield();
        }

        ++threadsDone;
    });

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (! stop.load() || blocks.load() == 0)
        {
            const auto n = blocks.load();
            parameters[n % 41]->setValueNotifyingHost (static_cast<float> (n % 11) / 10.0f);
            midi.clear();
            instance->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::yield();
        }

        ++threadsDone;
    });

    for (int cycle = 0; cycle < 30; ++cycle)
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "cycle " << cycle;
        editor->setSize (1320 + cycle * 20, 460 + cycle * 10);
        pumpMessages (cycle % 3 == 0 ? 120 : 5);
        editor.reset();
    }

    // What both threads did while the editor came and went; their loops alone guarantee one of each only by the end.
    const auto restoresAlongside = restores.load();
    const auto blocksAlongside = blocks.load();

    // JUCE's hosting restores the state under the message manager's lock, so the message loop keeps running until
    // both threads are done.
    stop = true;
    for (int round = 0; round < 1000 && threadsDone.load() < 2; ++round)
        pumpMessages (10);

    restorer.join();
    audio.join();
    instance->releaseResources();

    EXPECT_GT (restoresAlongside, 0) << "no restore ran while the editor came and went";
    EXPECT_GT (blocksAlongside, 0) << "no block ran while the editor came and went";

    // The plug-in still answers and opens its editor again.
    juce::MemoryBlock stateAfter;
    instance->getStateInformation (stateAfter);
    EXPECT_GT (stateAfter.getSize(), 0u);

    editor.reset (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1450);
}
