#include "support/EngineMidiCapture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using Messages = std::vector<MidiBytes>;

Messages presetMessages (int bank, int program, int channel)
{
    const auto nibble = channel - 1;
    return { { 0xb0 | nibble, 0x20, bank }, { 0xc0 | nibble, program }, patchDumpRequestBytes (bank * 100 + program) };
}

/** Records the engine's gesture notifications, as a host's edit controller sees them. */
struct GestureRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("begin " + p->getParameters()[index]->getName (100));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("end " + p->getParameters()[index]->getName (100));
    }

    std::vector<juce::String> events;
};
} // namespace

TEST (ParameterMessages, EachControlChangeBecomesItsControlChangeOnTheChannel)
{
    struct Case { const char* id; float value; int channel; MidiBytes expected; };
    const Case cases[] {
        { "osca_freq",    100.0f, 1,  { 0xb0, 0x08, 0x64 } },
        { "osca_freq",    100.0f, 16, { 0xbf, 0x08, 0x64 } },
        { "master_tune",  1.0f,   1,  { 0xb0, 0x03, 0x01 } },
        { "noise",        127.0f, 16, { 0xbf, 0x25, 0x7f } },
        { "osca_saw",     63.0f,  1,  { 0xb0, 0x30, 0x00 } },
        { "osca_saw",     64.0f,  1,  { 0xb0, 0x30, 0x7f } },
        { "lfo_dest_pwm", 64.0f,  16, { 0xbf, 0x4c, 0x7f } },
        { "vcf_keyboard", 42.0f,  1,  { 0xb0, 0x3c, 0x00 } },
        { "vcf_keyboard", 43.0f,  1,  { 0xb0, 0x3c, 0x40 } },
        { "vcf_keyboard", 84.0f,  16, { 0xbf, 0x3c, 0x40 } },
        { "vcf_keyboard", 85.0f,  16, { 0xbf, 0x3c, 0x7f } },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.setMidiChannel (c.channel);
        setParameterValue (processor, c.id, c.value);
        EXPECT_EQ (takeHostMidi (processor), Messages { c.expected }) << c.id << " = " << c.value << " on " << c.channel;
    }
}

TEST (ParameterMessages, ParametersOutsideTheTableSendNothing)
{
    QuorvelAudioProcessor processor;

    setParameterValue (processor, "seq_enabled", 1.0f);
    setParameterValue (processor, "seq_step_3", 60.0f);
    processor.parameterChanged ("no_such_control", 5.0f);
    processor.parameterChanged ("OSCA_FREQ", 5.0f);

    EXPECT_TRUE (takeHostMidi (processor).empty());
}

TEST (ParameterMessages, SendAllSendsFortyOneControlChangesInTableOrder)
{
    QuorvelAudioProcessor processor;
    setParameterValue (processor, "osca_freq", 99.0f);
    setParameterValue (processor, "osca_tri", 100.0f);
    setParameterValue (processor, "vcf_keyboard", 60.0f);
    processor.setMidiChannel (5);
    takeHostMidi (processor);

    processor.sendAllParameters();
    const auto messages = takeHostMidi (processor);

    ASSERT_EQ (messages.size(), ccParameterTable.size());

    for (size_t i = 0; i < ccParameterTable.size(); ++i)
    {
        const auto& row = ccParameterTable[i];
        EXPECT_EQ (messages[i], (MidiBytes { 0xb4, row.ccNumber, row.toCcValue (parameterValue (processor, row.parameterId)) }))
            << row.parameterId;
    }

    EXPECT_EQ (messages[2], (MidiBytes { 0xb4, 8, 99 }));
    EXPECT_EQ (messages[27], (MidiBytes { 0xb4, 49, 127 }));
    EXPECT_EQ (messages[36], (MidiBytes { 0xb4, 60, 64 }));
}

TEST (PresetMessages, SelectingAPresetClampsSetsBothParametersAndSendsThreeMessages)
{
    struct Case { int bank; int program; int channel; const char* label; int expectedBank; int expectedProgram; };
    const Case cases[] {
        { 1, 5,    1,  "B-05", 1, 5 },
        { 7, 150,  1,  "D-99", 3, 99 },
        { -2, -5,  1,  "A-00", 0, 0 },
        { 1, 27,   1,  "B-27", 1, 27 },    // index 127: the request's low byte at its highest
        { 1, 28,   1,  "B-28", 1, 28 },    // index 128: carried into the high byte
        { 2, 40,   16, "C-40", 2, 40 },
        { 0, 0,    1,  "A-00", 0, 0 },     // already current: sent all the same
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.setMidiChannel (c.channel);
        processor.selectPreset (c.bank, c.program);

        EXPECT_EQ (processor.getPresetDisplayText(), c.label);
        EXPECT_EQ (processor.getCurrentPresetBank(), c.expectedBank);
        EXPECT_EQ (processor.getCurrentPresetProgram(), c.expectedProgram);
        EXPECT_EQ (takeHostMidi (processor), presetMessages (c.expectedBank, c.expectedProgram, c.channel)) << c.label;
    }

    // The request's index bytes for the boundary presets, spelled out.
    QuorvelAudioProcessor processor;
    for (const auto& [bank, program, low, high] : { std::tuple { 1, 5, 0x69, 0x00 }, std::tuple { 1, 27, 0x7f, 0x00 },
                                                    std::tuple { 1, 28, 0x00, 0x01 }, std::tuple { 3, 99, 0x0f, 0x03 } })
    {
        processor.selectPreset (bank, program);
        const auto request = takeHostMidi (processor).back();
        ASSERT_EQ (request.size(), 12u);
        EXPECT_EQ (request[9], low);
        EXPECT_EQ (request[10], high);
    }
}

TEST (PresetMessages, SelectingAPresetIsOneGestureOverBothParameters)
{
    QuorvelAudioProcessor processor;
    GestureRecorder gestures;
    processor.addListener (&gestures);

    processor.selectPreset (2, 7);

    processor.removeListener (&gestures);
    EXPECT_EQ (gestures.events, (std::vector<juce::String> { "begin Preset Bank", "begin Preset Program",
                                                             "end Preset Program", "end Preset Bank" }));
}

TEST (PresetMessages, SteppingWrapsOverAllPresets)
{
    struct Case { int bank; int program; int delta; const char* label; };
    const Case cases[] {
        { 0, 0,  -1, "D-99" },
        { 3, 99, +1, "A-00" },
        { 0, 99, +1, "B-00" },
        { 1, 0,  -1, "A-99" },
        { 2, 50, +1, "C-51" },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.selectPreset (c.bank, c.program);
        takeHostMidi (processor);

        processor.stepProgram (c.delta);
        EXPECT_EQ (processor.getPresetDisplayText(), c.label);

        const auto index = processor.getCurrentPresetBank() * 100 + processor.getCurrentPresetProgram();
        EXPECT_EQ (takeHostMidi (processor), presetMessages (index / 100, index % 100, 1)) << c.label;
    }
}

TEST (PresetMessages, AHostsChangeOfEitherPresetParameterSelectsThePreset)
{
    QuorvelAudioProcessor processor;
    processor.selectPreset (1, 10);
    takeHostMidi (processor);

    setParameterValue (processor, "preset_program", 42.0f);
    EXPECT_EQ (takeHostMidi (processor), presetMessages (1, 42, 1));

    // Bank, then program: two sets, the first still with the old program.
    setParameterValue (processor, "preset_bank", 3.0f);
    setParameterValue (processor, "preset_program", 7.0f);

    auto expected = presetMessages (3, 42, 1);
    const auto second = presetMessages (3, 7, 1);
    expected.insert (expected.end(), second.begin(), second.end());
    EXPECT_EQ (takeHostMidi (processor), expected);
    EXPECT_EQ (processor.getPresetDisplayText(), "D-07");
}

TEST (MidiChannel, IsClampedIntoOneToSixteen)
{
    struct Case { int given; int stored; };
    const Case cases[] { { 0, 1 }, { -5, 1 }, { 1, 1 }, { 9, 9 }, { 16, 16 }, { 17, 16 }, { 1000, 16 } };

    QuorvelAudioProcessor processor;

    for (const auto& c : cases)
    {
        processor.setMidiChannel (c.given);
        EXPECT_EQ (processor.midiChannel.load(), c.stored) << c.given;
    }

    EXPECT_TRUE (takeHostMidi (processor).empty());
}
