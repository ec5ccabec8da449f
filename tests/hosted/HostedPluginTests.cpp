// Loads the built Korvanel.vst3 through JUCE's VST3 hosting, as a DAW would.
#include "support/HostedPluginFixture.h"

namespace
{
using HostedPlugin = HostedPluginFixture;
} // namespace

TEST_F (HostedPlugin, ShowsItsIdentity)
{
    // The scanned description and the loaded instance must agree: an instrument that takes and
    // puts out MIDI, is not a MIDI effect, and has an editor.
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.name, "Korvanel");
    EXPECT_EQ (description.manufacturerName, "Nembrit");
    EXPECT_EQ (description.version, "2.8.1");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_EQ (description.pluginFormatName, "VST3");

    EXPECT_EQ (instance->getName(), "Korvanel");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedPlugin, ExposesSixtyParametersInOrderThenBypass)
{
    struct Expected { int index; const char* name; float defaultValue; };

    const auto& params = instance->getParameters();
    // Requiring at least 61 keeps indices 0 to 60 in range; more parameters are allowed.
    ASSERT_GE (params.size(), 61);

    const char* knobNames[] { "Master Tune", "Main Volume", "Osc A Frequency" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (params[i]->getName (100), knobNames[i]);

    // These spot checks cover switches and preset choices defaulting to 0 and sequencer steps
    // defaulting to 24 of 72. Both the default and the current value must match, since nothing has
    // been changed yet.
    for (const auto& e : { Expected { 32, "Osc A Sync", 0.0f },
                           Expected { 40, "LFO Dest Pulse Width A-B", 0.0f },
                           Expected { 41, "Preset Bank", 0.0f },
                           Expected { 42, "Preset Program", 0.0f },
                           Expected { 43, "Sequencer Enabled", 0.0f },
                           Expected { 44, "Sequencer Step 1", 24.0f / 72.0f },
                           Expected { 59, "Sequencer Step 16", 24.0f / 72.0f } })
    {
        EXPECT_EQ (params[e.index]->getName (100), e.name) << e.index;
        EXPECT_NEAR (params[e.index]->getDefaultValue(), e.defaultValue, 1.0e-6f) << e.name;
        EXPECT_NEAR (params[e.index]->getValue(), e.defaultValue, 1.0e-6f) << e.name;
    }

    // The parameter at index 60 must also be the one the instance reports as its bypass.
    EXPECT_EQ (params[60]->getName (100), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), params[60]);
}

TEST_F (HostedPlugin, HasStereoOutputNoInputAndStaysSilent)
{
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // A fixed seed makes the noise the same on every run.
    juce::Random random (42);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Each rate is prepared with a maximum of 512, and blocks of 1, 64 and 512 samples stay
        // within it.
        instance->prepareToPlay (rate, 512);

        for (const int blockSize : { 1, 64, 512 })
        {
            // The buffer is filled with noise first. Since there are no inputs, a zero magnitude
            // shows processBlock overwrote every sample of both channels with silence.
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
            EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << rate << " Hz, " << blockSize << " samples";
        }

        // Resources are released before the next rate is prepared, as when a host changes its
        // sample rate.
        instance->releaseResources();
    }
}
