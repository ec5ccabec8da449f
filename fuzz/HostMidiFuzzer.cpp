// Processes blocks whose host MIDI is arbitrary, with an arbitrary channel, sequencer switch and transport.
// The audio stays silent, the host's events go back unchanged, and the port receives exactly the block's events (the
// host's channel messages re-addressed, the sequencer's notes as they are, no patch-dump replies), in order, up to the
// queue's cap; when processing stops, the note the sequencer left sounding ends on its own channel, then All Notes Off.
#include "FuzzSupport.h"

#include <cmath>
#include <optional>

namespace
{
/** A transport whose answer the input decides: no position, stopped, playing without a position, or playing. */
class FuzzedTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (isPlaying);

        if (hasPpq)
            info.setPpqPosition (ppq);

        return info;
    }

    bool hasPosition = false, isPlaying = false, hasPpq = false;
    double ppq = 0.0;
};

struct Harness : fuzzing::EngineOnRecordingPort
{
    FuzzedTransport transport;

    // The sequencer's note sounding after the blocks so far, as its note-on's bytes; it stays sounding through a stop.
    std::optional<std::vector<std::uint8_t>> soundingNote;
};

Harness* harness = nullptr;

struct Event
{
    int position;
    std::vector<std::uint8_t> bytes;

    bool operator== (const Event& other) const { return position == other.position && bytes == other.bytes; }
};

std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;

    for (const auto metadata : buffer)
        events.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });

    return events;
}

/** Which of `outer`'s events are `inner`'s, matched in order; nothing when `inner` does not appear in `outer` in order,
    possibly with other events between its events. Events the engine adds at a position come after the host's there, so
    the earliest match is the host's own event. */
std::optional<std::vector<bool>> matchInOrder (const std::vector<Event>& inner, const std::vector<Event>& outer)
{
    std::vector<bool> matched (outer.size(), false);
    std::size_t next = 0;

    for (std::size_t i = 0; i < outer.size(); ++i)
    {
        if (next < inner.size() && outer[i] == inner[next])
        {
            matched[i] = true;
            ++next;
        }
    }

    if (next != inner.size())
        return std::nullopt;

    return matched;
}

/** What the port should receive for the events the block held when its MIDI was copied: the host's channel messages on
    the engine's channel, the sequencer's notes on the channels they carry. */
std::vector<std::vector<std::uint8_t>> expectedPortMessages (const std::vector<Event>& events, const std::vector<bool>& isHostEvent,
                                                             int channel)
{
    std::vector<std::vector<std::uint8_t>> expected;

    for (std::size_t i = 0; i < events.size(); ++i)
    {
        const auto& event = events[i];

        if (fuzzing::carriesPatchDumpReplyHeader (event.bytes.data(), event.bytes.size()))
            continue;

        auto bytes = event.bytes;

        if (isHostEvent[i] && bytes[0] >= 0x80 && bytes[0] < 0xf0)
            bytes[0] = static_cast<std::uint8_t> ((bytes[0] & 0xf0) | (channel - 1));

        if (expected.size() < MidiMessageQueue::maxQueuedMessages)
            expected.push_back (std::move (bytes));
    }

    return expected;
}

template <typename SampleType>
void processAndCheck (juce::AudioBuffer<SampleType>& audio, juce::MidiBuffer& midi, bool releaseAfterwards)
{
    auto& engine = harness->engine;
    const auto hostEvents = eventsOf (midi);
    const auto channel = engine.midiChannel.load();

    audio.setNotClear();
    engine.processBlock (audio, midi);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            fuzzing::require (std::fpclassify (audio.getSample (ch, i)) == FP_ZERO, "the block stays silent");

    const auto blockEvents = eventsOf (midi);
    const auto isHostEvent = matchInOrder (hostEvents, blockEvents);
    fuzzing::require (isHostEvent.has_value(), "the host's events go back unchanged and in order");
    fuzzing::require (blockEvents.size() <= hostEvents.size() + 2, "the sequencer adds at most a note-off and a note-on");

    auto expected = expectedPortMessages (blockEvents, *isHostEvent, channel);

    for (std::size_t i = 0; i < blockEvents.size(); ++i)
    {
        if (! (*isHostEvent)[i])
        {
            const auto& bytes = blockEvents[i].bytes;
            harness->soundingNote.reset();

            if ((bytes[0] & 0xf0) == 0x90)
                harness->soundingNote = bytes;
        }
    }

    if (releaseAfterwards)
    {
        engine.releaseResources();

        // The sounding note ends on the channel it started on, then everything on the engine's channel.
        if (harness->soundingNote.has_value() && expected.size() < MidiMessageQueue::maxQueuedMessages)
            expected.push_back ({ static_cast<std::uint8_t> (0x80 | ((*harness->soundingNote)[0] & 0x0f)), (*harness->soundingNote)[1], 0x00 });

        if (expected.size() < MidiMessageQueue::maxQueuedMessages)
            expected.push_back ({ static_cast<std::uint8_t> (0xb0 | (channel - 1)), 0x7b, 0x00 });
    }

    harness->ports.sent.clear();
    engine.timerCallback();
    fuzzing::require (harness->ports.sent == expected, "the port receives the block's events in order, the host's re-addressed");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

// Input: channel, switches, transport position, block length, then events as (position, length, bytes) until the end.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& engine = harness->engine;
    fuzzing::InputReader input (data, size);

    engine.setMidiChannel (static_cast<std::int8_t> (input.byte()));
    const auto switches = input.byte();

    if (auto* sequencerSwitch = engine.parameters.getParameter ("seq_enabled"))
        sequencerSwitch->setValueNotifyingHost ((switches & 0x01) != 0 ? 1.0f : 0.0f);

    auto& transport = harness->transport;
    transport.hasPosition = (switches & 0x04) != 0;
    transport.isPlaying = (switches & 0x08) != 0;
    transport.hasPpq = (switches & 0x10) != 0;
    transport.ppq = static_cast<std::int16_t> (input.word()) / 64.0;
    engine.setPlayHead ((switches & 0x02) != 0 ? &transport : nullptr);

    if ((switches & 0x40) != 0)
        engine.prepareToPlay (static_cast<double> (input.word()) * 4.0, 4096);

    const auto numSamples = 1 + input.word() % 4096;
    juce::MidiBuffer midi;

    while (! input.isExhausted())
    {
        const auto position = input.word() % numSamples;
        const auto length = 1 + input.byte();
        const auto bytes = input.bytes (static_cast<std::size_t> (length));

        if (! bytes.empty())
            midi.addEvent (bytes.data(), static_cast<int> (bytes.size()), position);
    }

    const auto releaseAfterwards = (switches & 0x80) != 0;

    if ((switches & 0x20) != 0)
    {
        juce::AudioBuffer<double> audio (2, numSamples);
        processAndCheck (audio, midi, releaseAfterwards);
    }
    else
    {
        juce::AudioBuffer<float> audio ((switches & 0x40) != 0 ? 1 : 2, numSamples);
        processAndCheck (audio, midi, releaseAfterwards);
    }

    engine.setPlayHead (nullptr);
    return 0;
}
