// Feeds arbitrary bytes to the engine as a message from the synthesizer's input port, then lets the timer apply
// whatever was stored. A reply must never be echoed to the port as control changes.
#include "FuzzSupport.h"

namespace
{
using Harness = fuzzing::EngineOnRecordingPort;

Harness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& engine = harness->engine;

    const juce::MidiMessage message (data, static_cast<int> (size));
    const auto recognised = engine.handlePatchDumpReply (message);
    fuzzing::require (recognised == fuzzing::carriesPatchDumpReplyHeader (data, size),
                      "a message is recognised as a reply exactly when it carries the reply header");

    engine.handleIncomingMidiMessage (nullptr, message);
    engine.timerCallback();
    fuzzing::require (harness->ports.sent.empty(), "applying a dump sends nothing to the port");

    for (auto* parameter : engine.getParameters())
    {
        const auto value = parameter->getValue();
        fuzzing::require (value >= 0.0f && value <= 1.0f, "every parameter stays within its range");
    }

    return 0;
}
