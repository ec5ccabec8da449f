// Restores arbitrary blocks as a saved state. Whatever is restored, the engine stays usable, its channel stays 1..16,
// and saving is stable: a state saved after a restore, restored again, saves to the same bytes.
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

juce::MemoryBlock savedState (QuorvelAudioProcessor& engine)
{
    juce::MemoryBlock block;
    engine.getStateInformation (block);
    return block;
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

    const auto channel = engine.midiChannel.load();
    fuzzing::require (channel >= 1 && channel <= 16, "the channel stays 1..16");

    for (auto* parameter : engine.getParameters())
    {
        const auto value = parameter->getValue();
        fuzzing::require (value >= 0.0f && value <= 1.0f, "every parameter stays within its range");
    }

    const auto firstSave = savedState (engine);
    harness->secondEngine.setStateInformation (firstSave.getData(), static_cast<int> (firstSave.getSize()));
    const auto secondSave = savedState (harness->secondEngine);
    fuzzing::require (firstSave == secondSave, "a saved state restores to an engine that saves the same bytes");

    fuzzing::drainQueues (engine);
    fuzzing::drainQueues (harness->secondEngine);
    harness->ports.sent.clear();
    return 0;
}
