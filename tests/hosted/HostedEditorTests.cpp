// Opens and closes the built plug-in's editor through JUCE's VST3 hosting while the host does what hosts do around it.
#include "support/HostedPluginFixture.h"

#include <atomic>
#include <chrono>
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

    constexpr int cycles = 30;
    constexpr int restoresPerCycle = 8;

    std::atomic<bool> stop { false };
    std::atomic<int> restoresAllowed { 0 }, restores { 0 }, blocks { 0 }, threadsDone { 0 };

    // The host restores the state on a worker thread, a few times for each editor that opens. JUCE's hosting takes the
    // message manager's lock for every restore, which the message thread grants from its queue, and on Linux one dispatch
    // runs that queue until it is empty: restores that followed one another without pause could keep it from ever
    // emptying, and the message loop would never return to open and close the editor.
    std::thread restorer ([&]
    {
        while (! stop.load())
        {
            if (restores.load() < restoresAllowed.load())
            {
                instance->setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                ++restores;
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        ++threadsDone;
    });

    // The host's audio thread: blocks of 64 samples at their pace at 48 kHz, each with the automation of one control,
    // throughout, while the editor is being built and taken down too.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! stop.load() || blocks.load() == 0)
        {
            const auto n = blocks.load();
            parameters[n % 41]->setValueNotifyingHost (static_cast<float> (n % 11) / 10.0f);
            midi.clear();
            instance->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (1333));
        }

        ++threadsDone;
    });

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        // The restorer asks for the lock while the editor is being built; the message loop below grants it.
        restoresAllowed += restoresPerCycle;

        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor in cycle " << cycle;
            break;
        }

        editor->setSize (1320 + cycle * 20, 460 + cycle * 10);
        pumpMessages (cycle % 3 == 0 ? 120 : 5);

        // Every restore of this cycle runs while its editor is open.
        for (int round = 0; round < 1000 && restores.load() < restoresAllowed.load(); ++round)
            pumpMessages (2);

        EXPECT_EQ (restores.load(), restoresAllowed.load()) << "the restores of cycle " << cycle << " did not run";
        editor.reset();
    }

    // What the audio thread did while the editor came and went; its loop alone guarantees one block only by the end.
    const auto blocksAlongside = blocks.load();

    // JUCE's hosting restores the state under the message manager's lock, so the message loop keeps running until
    // both threads are done.
    stop = true;
    for (int round = 0; round < 1000 && threadsDone.load() < 2; ++round)
        pumpMessages (10);

    restorer.join();
    audio.join();
    instance->releaseResources();

    EXPECT_GT (blocksAlongside, 0) << "no block ran while the editor came and went";

    // The plug-in still answers and opens its editor again.
    juce::MemoryBlock stateAfter;
    instance->getStateInformation (stateAfter);
    EXPECT_GT (stateAfter.getSize(), 0u);

    editor.reset (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1450);
}
