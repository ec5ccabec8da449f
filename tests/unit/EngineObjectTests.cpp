/*
 * Tests the engine object on its own, with no host: which bus layouts it accepts, how it describes
 * itself and its single program, and the state a new engine starts in. Each test builds a fresh
 * QuorvelAudioProcessor, so nothing one test does carries into another.
 */
#include "engine/QuorvelAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// An empty list adds no bus at all, which is not the same as a bus that is present but disabled;
// the cases below rely on that difference.
juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.addArray (inputs);
    layout.outputBuses.addArray (outputs);
    return layout;
}
} // namespace

TEST (EngineObject, AcceptsOnlySilentInputAndMonoOrStereoOutput)
{
    QuorvelAudioProcessor processor;

    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // Taken together, the cases accept a layout only when its input side is absent or disabled and
    // its single output bus is mono or stereo. A missing output bus and a disabled output bus are
    // both rejected.
    const Case cases[] {
        { "no input, stereo out",        layoutOf ({}, { Set::stereo() }), true },
        { "no input, mono out",          layoutOf ({}, { Set::mono() }), true },
        { "disabled input, stereo out",  layoutOf ({ Set::disabled() }, { Set::stereo() }), true },
        { "mono input",                  layoutOf ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo input",                layoutOf ({ Set::stereo() }, { Set::stereo() }), false },
        { "surround output",             layoutOf ({}, { Set::create5point1() }), false },
        { "quadraphonic output",         layoutOf ({}, { Set::quadraphonic() }), false },
        { "no output bus",               layoutOf ({}, {}), false },
        { "disabled output",             layoutOf ({}, { Set::disabled() }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;

    // The layout checks only ask about layouts, so the engine still has its default buses here: no
    // input channels and two output channels, on a bus named "Output".
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (EngineObject, ReportsItsIdentityAndOneUnnamedProgram)
{
    QuorvelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Korvanel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    // The indices -1 and 57 are out of range. These calls only have to return, because the checks
    // that follow expect program 0 to stay current and the rename to be ignored.
    for (int index : { -1, 0, 1, 57 })
        processor.setCurrentProgram (index);

    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

TEST (EngineObject, NewEngineStandsAtDefaultsWithNoPortAndNothingQueued)
{
    QuorvelAudioProcessor processor;

    // A new engine starts on MIDI channel 1 with no output port chosen, shows the display name for
    // host-only MIDI, and has the sequencer switched off.
    EXPECT_EQ (processor.midiChannel.load(), 1);
    EXPECT_EQ (processor.getMidiOutputIdentifier(), juce::String());
    EXPECT_EQ (processor.getMidiOutputName(), "Host MIDI only");
    EXPECT_EQ (processor.getPresetDisplayText(), "A-00");
    EXPECT_EQ (*processor.parameters.getRawParameterValue ("seq_enabled"), 0.0f);

    // A block processed by the new engine returns silence and no MIDI of the engine's own.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    // The buffer is filled with 0.5 first, so a magnitude of 0 afterwards shows that processBlock
    // wrote silence, rather than passing on a buffer that was already silent.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            audio.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}
