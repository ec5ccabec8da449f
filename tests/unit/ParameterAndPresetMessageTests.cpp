/*
 * Tests the MIDI the processor queues for the host when parameters, presets or the MIDI channel
 * change; takeHostMidi drains what has been queued so far. Control changes follow the shared CC
 * table. Preset selection clamps and wraps, and sends three messages per preset carrying the
 * preset index split into seven-bit bytes. Both preset parameters change inside one nested pair of
 * gestures.
 */
#include "support/EngineMidiCapture.h"

#include <gtest/gtest.h>

namespace
{
using Messages = std::vector<MidiBytes>;

/** Records the engine's gesture notifications, as a host's edit controller sees them. */
struct GestureRecorder : public juce::AudioProcessorListener
{
    // Only gesture edges matter here, so value and change notices are ignored.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        // The parameter name, up to 100 characters, shows which of the two preset parameters a
        // gesture covers.
        events.push_back ("begin " + p->getParameters()[index]->getName (100));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("end " + p->getParameters()[index]->getName (100));
    }

    std::vector<juce::String> events;
};
} // namespace

// The switch thresholds are in the one table of ToCcValue; here, that each change reaches the host as its message.
TEST (ParameterMessages, EachControlChangeBecomesItsControlChangeOnTheChannel)
{
    // The status byte's low four bits are the channel minus one: 0xb0 on channel 1, 0xbf on 16.
    // Switches send their thresholded value. So 64 on a two-position switch sends 127, and 43 on
    // the three-position keyboard tracking sends 64.
    struct Case { const char* id; float value; int channel; MidiBytes expected; };
    const Case cases[] {
        { "osca_freq",    100.0f, 1,  { 0xb0, 0x08, 0x64 } },
        { "osca_freq",    100.0f, 16, { 0xbf, 0x08, 0x64 } },
        { "master_tune",  1.0f,   1,  { 0xb0, 0x03, 0x01 } },
        { "noise",        127.0f, 16, { 0xbf, 0x25, 0x7f } },
        { "osca_saw",     64.0f,  1,  { 0xb0, 0x30, 0x7f } },
        { "lfo_dest_pwm", 64.0f,  16, { 0xbf, 0x4c, 0x7f } },
        { "vcf_keyboard", 43.0f,  1,  { 0xb0, 0x3c, 0x40 } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case, so no earlier channel or value carries over.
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
    // An unknown identifier, and a known one in other letter case, passed straight to the tree
    // listener must send nothing: the lookup is exact.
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
    // The channel changes after the sets, and takeHostMidi discards their messages. Only
    // sendAllParameters' output on channel 5 (status 0xb4) is compared.
    processor.setMidiChannel (5);
    takeHostMidi (processor);

    processor.sendAllParameters();

    // Osc A frequency (CC 8), Osc A triangle (CC 49) and keyboard tracking (CC 60) moved; everything else at 0.
    EXPECT_EQ (takeHostMidi (processor), sendAllMessages (0xb4, { { 8, 99 }, { 49, 127 }, { 60, 64 } }));
}

TEST (PresetMessages, SelectingAPresetClampsSetsBothParametersAndSendsThreeMessages)
{
    // The index is bank × 100 + program, sent as its seven low bits and then the bits above. B-05
    // is 105 = 0x69, 0x00. D-99 is 399 = 3 × 128 + 15, giving 0x0f, 0x03. C-40 is 240 = 128 + 112,
    // giving 0x70, 0x01. Bank clamps to 0..3 and program to 0..99.
    struct Case { int bank; int program; int channel; const char* label; int expectedBank; int expectedProgram; Messages messages; };
    const Case cases[] {
        { 1, 5,    1,  "B-05", 1, 5,  presetMessages (1, 5, 0x69, 0x00) },
        { 7, 150,  1,  "D-99", 3, 99, presetMessages (3, 99, 0x0f, 0x03) },
        { -2, -5,  1,  "A-00", 0, 0,  presetMessages (0, 0, 0x00, 0x00) },
        { 1, 27,   1,  "B-27", 1, 27, presetMessages (1, 27, 0x7f, 0x00) },      // index 127: the low byte at its highest
        { 1, 28,   1,  "B-28", 1, 28, presetMessages (1, 28, 0x00, 0x01) },      // index 128: carried into the high byte
        { 2, 40,   16, "C-40", 2, 40, presetMessages (2, 40, 0x70, 0x01, 16) },
        { 0, 0,    1,  "A-00", 0, 0,  presetMessages (0, 0, 0x00, 0x00) },       // already current: sent all the same
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.setMidiChannel (c.channel);
        processor.selectPreset (c.bank, c.program);

        EXPECT_EQ (processor.getPresetDisplayText(), c.label);
        EXPECT_EQ (processor.getCurrentPresetBank(), c.expectedBank);
        EXPECT_EQ (processor.getCurrentPresetProgram(), c.expectedProgram);
        EXPECT_EQ (takeHostMidi (processor), c.messages) << c.label;
    }
}

TEST (PresetMessages, SelectingAPresetIsOneGestureOverBothParameters)
{
    QuorvelAudioProcessor processor;
    GestureRecorder gestures;
    processor.addListener (&gestures);

    processor.selectPreset (2, 7);

    processor.removeListener (&gestures);
    // The bank's gesture encloses the program's: it begins first and ends last.
    EXPECT_EQ (gestures.events, (std::vector<juce::String> { "begin Preset Bank", "begin Preset Program",
                                                             "end Preset Program", "end Preset Bank" }));
}

// Stepping treats all 400 presets as one ring. It moves past a bank's 99 into the next bank's 00,
// and from D-99 to A-00 or back.
TEST (PresetMessages, SteppingWrapsOverAllPresets)
{
    struct Case { int bank; int program; int delta; const char* label; Messages messages; };
    const Case cases[] {
        { 0, 0,  -1, "D-99", presetMessages (3, 99, 0x0f, 0x03) },
        { 3, 99, +1, "A-00", presetMessages (0, 0, 0x00, 0x00) },
        { 0, 99, +1, "B-00", presetMessages (1, 0, 0x64, 0x00) },
        { 1, 0,  -1, "A-99", presetMessages (0, 99, 0x63, 0x00) },
        { 2, 50, +1, "C-51", presetMessages (2, 51, 0x7b, 0x01) },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.selectPreset (c.bank, c.program);
        takeHostMidi (processor);

        processor.stepProgram (c.delta);
        EXPECT_EQ (processor.getPresetDisplayText(), c.label);
        EXPECT_EQ (takeHostMidi (processor), c.messages) << c.label;
    }
}

// A host setting either parameter re-selects the preset with the other's current value. Program 42
// in bank 1 sends index 142 = 128 + 14 (0x0e, 0x01).
TEST (PresetMessages, AHostsChangeOfEitherPresetParameterSelectsThePreset)
{
    QuorvelAudioProcessor processor;
    processor.selectPreset (1, 10);
    takeHostMidi (processor);

    setParameterValue (processor, "preset_program", 42.0f);
    EXPECT_EQ (takeHostMidi (processor), presetMessages (1, 42, 0x0e, 0x01));

    // Bank, then program: two sets, the first still with the old program.
    setParameterValue (processor, "preset_bank", 3.0f);
    setParameterValue (processor, "preset_program", 7.0f);

    // Bank 3 with the old program 42 is 342 = 2 × 128 + 86 (0x56, 0x02). Program 7 then gives 307
    // = 2 × 128 + 51 (0x33, 0x02).
    EXPECT_EQ (takeHostMidi (processor), concatenated (presetMessages (3, 42, 0x56, 0x02), presetMessages (3, 7, 0x33, 0x02)));
    EXPECT_EQ (processor.getPresetDisplayText(), "D-07");
}

// An out-of-range channel clamps to the nearer end.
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

    // Setting the channel never sends anything itself.
    EXPECT_TRUE (takeHostMidi (processor).empty());
}
