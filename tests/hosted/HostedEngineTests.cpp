// The engine's MIDI and state as a host sees them through the built Korvanel.vst3.
#include "support/HostedPluginFixture.h"

#include "engine/CcParameterTable.h"
#include "engine/PatchDump.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using MidiBytes = std::vector<int>;

// Each test gets an instance from HostedPluginFixture that is already prepared for playback, so
// the test body can call processBlock straight away.
class HostedEngine : public HostedPluginFixture
{
protected:
    HostedEngine() : HostedPluginFixture (256) {}

    void SetUp() override
    {
        HostedPluginFixture::SetUp();

        // instance is null when loading failed, so only a loaded instance is prepared.
        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, maximumBlockSize);
    }

    /** Another instance, loaded and prepared as a host does before it plays. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        // The error text is not inspected here. A null result goes back to the caller, which
        // asserts on it.
        auto created = loadInstance (error);

        if (created != nullptr)
            created->prepareToPlay (sampleRate, maximumBlockSize);

        return created;
    }

    /** Runs one block and returns the MIDI the plug-in put out in it. */
    static std::vector<MidiBytes> processOneBlock (juce::AudioPluginInstance& plugin)
    {
        // The audio is cleared and the MIDI buffer starts empty, so every event left in midi
        // afterwards was put out by the plug-in in this 256-sample block.
        juce::AudioBuffer<float> audio (2, 256);
        audio.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (audio, midi);

        std::vector<MidiBytes> messages;
        // Each event is copied to plain ints so a test can compare whole messages with EXPECT_EQ,
        // e.g. {0xb0, 0x08, 0x64}.
        for (const auto metadata : midi)
            messages.push_back (MidiBytes (metadata.data, metadata.data + metadata.numBytes));

        return messages;
    }

    static juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        // Matches the whole name, read up to 100 characters. The first parameter with that name
        // wins.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return *parameter;

        // A missing name marks the test failed but still returns the first parameter, because a
        // reference must be returned and the test can go on.
        ADD_FAILURE() << "no parameter " << name;
        return *plugin.getParameters()[0];
    }

    /** Sets a parameter as host automation does: a normalised value for a whole number in the parameter's range. */
    static void automate (juce::AudioPluginInstance& plugin, const juce::String& name, int value, int maximum)
    {
        // For example, 100 of 127 gives about 0.787 and 42 of 99 gives about 0.424.
        parameterNamed (plugin, name).setValue ((float) value / (float) maximum);
    }

};
} // namespace

TEST_F (HostedEngine, AutomatingAControlPutsItsControlChangeIntoTheOutputMidi)
{
    // A freshly prepared instance puts out nothing, so each later message comes from the
    // automation.
    EXPECT_TRUE (processOneBlock (*instance).empty());

    struct Case { const char* name; int value; MidiBytes expected; };
    const Case cases[] {
        { "Osc A Frequency", 100, { 0xb0, 0x08, 0x64 } },
        { "Osc A Saw",       90,  { 0xb0, 0x30, 0x7f } },
        { "VCF Keyboard",    64,  { 0xb0, 0x3c, 0x40 } },
        { "Noise",           5,   { 0xb0, 0x25, 0x05 } },
    };

    // There is one automation per block, and each block must carry exactly that control's change.
    // Osc A Saw set to 90 is expected as 0x7f, so the value byte is not always the automated
    // number, while Osc A Frequency 100 gives 0x64.
    for (const auto& c : cases)
    {
        automate (*instance, c.name, c.value, 127);
        EXPECT_EQ (processOneBlock (*instance), std::vector<MidiBytes> { c.expected }) << c.name;
    }

    // A change that was sent is not repeated in the next block.
    EXPECT_TRUE (processOneBlock (*instance).empty());
}

TEST_F (HostedEngine, ChangingThePresetProgramSendsBankProgramAndRequest)
{
    // Program 42 of 99 is expected as bank select value 0, program change 0x2a (42), then a system
    // exclusive request whose last two data bytes are 0x2a, 0x00.
    automate (*instance, "Preset Program", 42, 99);

    EXPECT_EQ (processOneBlock (*instance),
               (std::vector<MidiBytes> { { 0xb0, 0x20, 0x00 },
                                         { 0xc0, 0x2a },
                                         { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, 0x2a, 0x00, 0xf7 } }));
}

TEST_F (HostedEngine, AStateSavedByTheHostRestoresIntoANewInstanceSilently)
{
    // Controls of several kinds are moved off their defaults, so a restore that fell back to
    // defaults would fail the comparisons below.
    automate (*instance, "Osc A Frequency", 99, 127);
    automate (*instance, "LFO Dest Filter", 127, 127);
    automate (*instance, "Preset Bank", 2, 3);
    automate (*instance, "Preset Program", 61, 99);
    automate (*instance, "Sequencer Step 7", 60 - 24, 72);
    // The output is discarded. The block only lets the original instance handle the changes before
    // its state is saved.
    processOneBlock (*instance);

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto& original = instance->getParameters();
    const auto& copies = restored->getParameters();
    ASSERT_EQ (original.size(), copies.size());

    // The first 60 parameters must match within 1e-6 of their normalised values. The two named
    // checks then pin whole numbers, e.g. 61/99 for Preset Program.
    for (int i = 0; i < 60; ++i)
        EXPECT_NEAR (copies[i]->getValue(), original[i]->getValue(), 1.0e-6f) << original[i]->getName (100);

    EXPECT_NEAR (parameterNamed (*restored, "Osc A Frequency").getValue(), 99.0f / 127.0f, 1.0e-6f);
    EXPECT_NEAR (parameterNamed (*restored, "Preset Program").getValue(), 61.0f / 99.0f, 1.0e-6f);

    // Restoring sends nothing: no control changes, no bank select, no program change.
    EXPECT_TRUE (processOneBlock (*restored).empty());
}

TEST_F (HostedEngine, APatchDumpReplyInTheHostsMidiIsWrittenIntoTheControls)
{
    // Every control a patch carries gets a value that differs from the one it has now.
    std::vector<std::uint8_t> patch;
    std::vector<std::pair<juce::AudioProcessorParameter*, int>> expected;

    for (const auto& field : patchDumpLayout)
    {
        const auto* spec = findCcParameter (field.parameterId);
        ASSERT_NE (spec, nullptr) << field.parameterId;

        auto& parameter = parameterNamed (*instance, spec->displayName);
        const auto current = juce::roundToInt (parameter.getValue() * 127.0f);
        // For example, a switch at 0 becomes 127 and one at 127 becomes 0. vcf_keyboard becomes
        // 64, or 127 if it is already 64. Any other knob moves up by 40 with wrap-around, so 100
        // becomes 12.
        auto value = 127 - current;

        if (std::string (field.parameterId) == "vcf_keyboard")
            value = current == 64 ? 127 : 64;
        else if (! spec->isSwitch)
            value = (current + 40) % 128;

        writePatchDumpField (patch, field, value);
        // The expected number is read back out of the patch rather than taken from value, so the
        // test waits for exactly what the dump carries.
        expected.emplace_back (&parameter, *patchDumpFieldValue (patch, field));
    }

    // Pads the patch with zero bytes up to minPatchDumpSize before packing.
    patch.resize (std::max (patch.size(), minPatchDumpSize));
    const auto reply = packPatchDumpReply (patch);

    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (reply.data(), (int) reply.size(), 0);
    instance->processBlock (audio, midi);

    // The host's own events go back unchanged.
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto returned = *midi.begin();
    EXPECT_EQ (std::vector<std::uint8_t> (returned.data, returned.data + returned.numBytes), reply);

    // The plug-in writes the reply into its controls from its timer, on the message thread.
    const auto allApplied = [&]
    {
        return std::all_of (expected.begin(), expected.end(), [] (const auto& e)
                            { return juce::roundToInt (e.first->getValue() * 127.0f) == e.second; });
    };

    // Waits up to 5000 ms in 10 ms turns of the message loop and stops as soon as every control
    // shows its value. The checks below then name each control that never got it.
    for (int waited = 0; waited < 5000 && ! allApplied(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    for (const auto& [parameter, value] : expected)
        EXPECT_EQ (juce::roundToInt (parameter->getValue() * 127.0f), value) << parameter->getName (100);
}
