#pragma once

#include "FuzzTarget.h"

#include "engine/MidiPorts.h"
#include "engine/QuorvelAudioProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzzing
{
/** Stops the run so that libFuzzer keeps the input that broke a rule; the replay build fails the same way. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "rule broken: %s\n", what);
    std::abort();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** One output port that records what the engine's timer sends it, and its matching input, which delivers nothing. The
    output is "fuzz-out" named "PRO 800" unless another is offered. */
class RecordingPortSystem : public MidiPortSystem
{
public:
    static constexpr const char* outputIdentifier = "fuzz-out";
    static constexpr const char* outputName = "PRO 800";

    /** Lists the output (and an input of the same name) with this name and identifier instead. */
    void offerOutput (const juce::String& name, const juce::String& identifier)
    {
        offeredName = name;
        offeredIdentifier = identifier;
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return { juce::MidiDeviceInfo (offeredName, offeredIdentifier) }; }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override  { return { juce::MidiDeviceInfo (offeredName, "fuzz-in") }; }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (identifier != offeredIdentifier)
            return {};

        return std::make_unique<RecordingOutput> (sent, offeredName);
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback&) override
    {
        if (identifier != "fuzz-in")
            return {};

        return std::make_unique<SilentInput>();
    }

    std::vector<std::vector<std::uint8_t>> sent;

private:
    juce::String offeredName { outputName };
    juce::String offeredIdentifier { outputIdentifier };

    struct RecordingOutput : public MidiOutputPort
    {
        RecordingOutput (std::vector<std::vector<std::uint8_t>>& log, juce::String portName) : messages (log), name (std::move (portName)) {}
        juce::String getName() const override { return name; }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const auto* data = message.getRawData();
            messages.emplace_back (data, data + message.getRawDataSize());
        }

        std::vector<std::vector<std::uint8_t>>& messages;
        const juce::String name;
    };

    struct SilentInput : public MidiInputPort
    {
        void start() override {}
    };
};

/** Reads a fuzzer's input front to back; once it runs out, every read gives zero. */
class InputReader
{
public:
    InputReader (const std::uint8_t* data, std::size_t size) : next (data), end (data + size) {}

    bool isExhausted() const noexcept { return next == end; }

    std::uint8_t byte() noexcept { return next != end ? *next++ : 0; }

    std::uint16_t word() noexcept
    {
        const auto low = byte();
        return static_cast<std::uint16_t> (low | (byte() << 8));
    }

    /** Up to `count` bytes, fewer when the input ends first. */
    std::vector<std::uint8_t> bytes (std::size_t count)
    {
        const auto available = std::min (count, static_cast<std::size_t> (end - next));
        std::vector<std::uint8_t> result (next, next + available);
        next += available;
        return result;
    }

private:
    const std::uint8_t* next;
    const std::uint8_t* end;
};

/** The reply header as the synthesizer sends it; independent of the engine's own check, so the two can be compared. */
inline bool carriesPatchDumpReplyHeader (const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t header[] { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x78 };

    if (size < 13)
        return false;

    for (std::size_t i = 0; i < sizeof (header); ++i)
        if (data[i] != header[i])
            return false;

    return true;
}

/** Empties both of the engine's queues: the device queue through its timer, the host queue into a scratch block. */
inline void drainQueues (QuorvelAudioProcessor& engine)
{
    engine.timerCallback();
    juce::AudioBuffer<float> audio (2, 16);
    juce::MidiBuffer midi;
    engine.processBlock (audio, midi);
    engine.timerCallback();
}

/** An engine sending to a recording port, with the dump request of opening that port already drained. */
struct EngineOnRecordingPort
{
    EngineOnRecordingPort()
    {
        engine.setMidiOutput (RecordingPortSystem::outputIdentifier);
        drainQueues (engine);
        ports.sent.clear();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    RecordingPortSystem ports;
    QuorvelAudioProcessor engine { ports };
};
} // namespace fuzzing
