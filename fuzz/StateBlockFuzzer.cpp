// Restores arbitrary blocks as a saved state. Whatever is restored, the channel stays 1..16, every parameter stays in its
// range, and what the engine then saves restores into another engine as the same parameter values, channel and port.
// Where the reference XML parser is built in, every text that the engine accepts is well-formed XML up to the root's end
// and gives the tree that XML reads from it.
#include "FuzzSupport.h"

#include "engine/StateBlock.h"

#if defined (KORVANEL_REFERENCE_XML_PARSER)
 #include "ReferenceXml.h"
#endif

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

/** Judges an accepted block's text, as its header gives it, against the reference XML parser. */
void requireTheTreeXmlReads (const std::uint8_t* data, std::size_t size, const juce::ValueTree& accepted)
{
#if defined (KORVANEL_REFERENCE_XML_PARSER)
    const auto promised = juce::ByteOrder::littleEndianInt (data + 4);
    const auto textSize = static_cast<int> (std::min<std::size_t> (promised, size - 8));
    const auto reference = fuzzing::readWithReferenceParser (reinterpret_cast<const char*> (data + 8), textSize);

    fuzzing::require (reference.has_value(), "an accepted text is well-formed XML up to the root's end");
    fuzzing::require (fuzzing::isTreeOf (accepted, *reference), "an accepted text gives the tree that XML reads from it");
#else
    juce::ignoreUnused (data, size, accepted);
#endif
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

    if (const auto accepted = readStateBlock (data, static_cast<int> (size), "PRO800State"); accepted.isValid())
        requireTheTreeXmlReads (data, size, accepted);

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
