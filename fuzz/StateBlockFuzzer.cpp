// Restores arbitrary blocks as a saved state. Whatever is restored, the channel stays 1..16, every parameter stays in its
// range, and what the engine then saves restores into another engine as the same parameter values, channel and port.
#include "FuzzSupport.h"

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    fuzzing::RecordingPortSystem ports;
    QuorvelAudioProcessor engine { ports };
    QuorvelAudioProcessor secondEngine { ports };
};

Harness* harness = nullptr;

/** What a saved state carries, as the engine holds it. */
struct EngineSettings
{
    std::vector<float> parameterValues;
    int channel;
    juce::String port;

    bool operator== (const EngineSettings& other) const
    {
        return parameterValues == other.parameterValues && channel == other.channel && port == other.port;
    }
};

EngineSettings settingsOf (QuorvelAudioProcessor& engine)
{
    EngineSettings settings { {}, engine.midiChannel.load(), engine.getMidiOutputIdentifier() };

    for (auto* parameter : engine.getParameters())
        settings.parameterValues.push_back (parameter->getValue());

    return settings;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& engine = harness->engine;

    engine.setStateInformation (data, static_cast<int> (size));

    const auto restored = settingsOf (engine);
    fuzzing::require (restored.channel >= 1 && restored.channel <= 16, "the channel stays 1..16");

    for (const auto value : restored.parameterValues)
        fuzzing::require (value >= 0.0f && value <= 1.0f, "every parameter stays within its range");

    juce::MemoryBlock saved;
    engine.getStateInformation (saved);
    harness->secondEngine.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    fuzzing::require (settingsOf (harness->secondEngine) == restored,
                      "a state saved after a restore gives another engine the same values, channel and port");

    fuzzing::drainQueues (engine);
    fuzzing::drainQueues (harness->secondEngine);
    harness->ports.sent.clear();
    return 0;
}
