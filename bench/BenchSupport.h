#pragma once

#include "engine/MidiPorts.h"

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

/** The synthesizer's patch-dump reply carrying `unpacked` in its 8-byte groups (a top-bit byte, then seven low-bit bytes). */
inline juce::MidiMessage makePatchDumpReply (const std::vector<std::uint8_t>& unpacked)
{
    std::vector<std::uint8_t> bytes { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x78, 0x00, 0x00 };

    for (std::size_t groupStart = 0; groupStart < unpacked.size(); groupStart += 7)
    {
        const auto groupEnd = std::min (unpacked.size(), groupStart + 7);
        std::uint8_t topBits = 0;

        for (auto i = groupStart; i < groupEnd; ++i)
            topBits = static_cast<std::uint8_t> (topBits | ((unpacked[i] >> 7) << (i - groupStart)));

        bytes.push_back (topBits);

        for (auto i = groupStart; i < groupEnd; ++i)
            bytes.push_back (static_cast<std::uint8_t> (unpacked[i] & 0x7f));
    }

    bytes.push_back (0xf7);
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
