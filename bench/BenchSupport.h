#pragma once

#include "engine/MidiPorts.h"
#include "engine/PatchDump.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** One output port that counts what it is sent, and its matching input; nothing is recorded, so long runs stay flat. */
class CountingPortSystem : public MidiPortSystem
{
public:
    static constexpr const char* outputIdentifier = "bench-out";

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return { juce::MidiDeviceInfo ("PRO 800", outputIdentifier) }; }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override  { return { juce::MidiDeviceInfo ("PRO 800", "bench-in") }; }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (identifier != outputIdentifier)
            return {};

        return std::make_unique<CountingOutput> (messagesSent);
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback&) override
    {
        if (identifier != "bench-in")
            return {};

        return std::make_unique<SilentInput>();
    }

    std::atomic<std::int64_t> messagesSent { 0 };

private:
    struct CountingOutput : public MidiOutputPort
    {
        explicit CountingOutput (std::atomic<std::int64_t>& counter) : sent (counter) {}
        juce::String getName() const override { return "PRO 800"; }
        void sendMessageNow (const juce::MidiMessage&) override { sent.fetch_add (1, std::memory_order_relaxed); }
        std::atomic<std::int64_t>& sent;
    };

    struct SilentInput : public MidiInputPort
    {
        void start() override {}
    };
};

/** The synthesizer's patch-dump reply carrying `unpacked`, packed by the engine's own packer. */
inline juce::MidiMessage makePatchDumpReply (const std::vector<std::uint8_t>& unpacked)
{
    const auto bytes = packPatchDumpReply (unpacked);
    return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
}

/** A reply of exactly `totalSize` bytes whose unpacked bytes follow `seed`, so that two seeds give two different patches. */
inline juce::MidiMessage makePatchDumpReplyOfSize (int totalSize, std::uint8_t seed)
{
    const auto packed = totalSize - 12;
    const auto unpackedLength = 7 * (packed / 8) + std::max (0, packed % 8 - 1);
    std::vector<std::uint8_t> unpacked (static_cast<std::size_t> (unpackedLength));

    for (std::size_t i = 0; i < unpacked.size(); ++i)
        unpacked[i] = static_cast<std::uint8_t> (seed + 37 * i);

    return makePatchDumpReply (unpacked);
}
