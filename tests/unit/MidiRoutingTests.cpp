/*
 * Tests how MIDI flows through the engine. Each message from sendMidi goes into two bounded
 * queues. The host queue is flushed into the next processed block at sample 0, after that block's
 * own events. The device queue is sent to the attached output port on each timerCallback, or
 * dropped if no port is attached. Host MIDI in a block is returned unchanged and also copied to
 * the port, readdressed to the chosen channel. The queues share one lock: a block without MIDI
 * must not wait for it, while a block with MIDI still delivers every event once the lock is free.
 */
#include "engine/QuorvelAudioProcessor.h"
#include "engine/StepSequencer.h"
#include "support/AllocationCounter.h"
#include "support/MidiBytes.h"
#include "support/QuorvelAudioProcessorTestAccess.h"
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Bytes = MidiBytes;
using Access = QuorvelAudioProcessorTestAccess;

// One event read back from a buffer; equality compares both position and bytes.
struct Event
{
    int samplePosition;
    Bytes bytes;

    bool operator== (const Event& other) const { return samplePosition == other.samplePosition && bytes == other.bytes; }
};

// Lets gtest print a failing Event as its sample position and hex bytes.
void PrintTo (const Event& e, std::ostream* os)
{
    *os << "@" << e.samplePosition << " [";
    for (auto b : e.bytes)
        *os << juce::String::toHexString (b) << " ";
    *os << "]";
}

// Copies each event's position and raw bytes in buffer order, so comparisons also check ordering.
std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;

    for (const auto metadata : midi)
        events.push_back ({ metadata.samplePosition, Bytes (metadata.data, metadata.data + metadata.numBytes) });

    return events;
}

// Adds the bytes exactly as given, so truncated and odd messages can be fed in.
void addRawEvent (juce::MidiBuffer& midi, const Bytes& bytes, int samplePosition)
{
    std::vector<juce::uint8> raw (bytes.begin(), bytes.end());
    midi.addEvent (raw.data(), (int) raw.size(), samplePosition);
}

// The controller number cycles through 20 to 27 and the value is n % 128, so the messages stay
// distinct while n stays below 128.
juce::MidiMessage numberedController (int n) { return juce::MidiMessage::controllerEvent (1, 20 + n % 8, n % 128); }

/** Only a guard against a test that would otherwise hang: nothing here waits for it unless the engine is wrong. */
constexpr int failureGuardMilliseconds = 10000;

/** Holds the engine's queue lock on a thread of its own until it is released or destroyed. */
class QueueLockHolder
{
public:
    // The constructor returns only after the thread has taken the lock, so the lock is held for
    // the rest of the holder's life, until release.
    explicit QueueLockHolder (QuorvelAudioProcessor& engine)
        : thread ([this, &engine]
                  {
                      const juce::ScopedLock lock (Access::getQueueLock (engine));
                      held.signal();
                      mayRelease.wait();
                  })
    {
        held.wait();
    }

    ~QueueLockHolder() { release(); }

    // Safe to call twice (from release and then the destructor): the second signal is harmless and
    // the joinable check skips the second join.
    void release()
    {
        mayRelease.signal();

        if (thread.joinable())
            thread.join();
    }

private:
    juce::WaitableEvent held, mayRelease;
    // Declared after the events so they exist before the thread starts and uses them.
    std::thread thread;
};

// Each test gets a port system with one output and an engine built on it.
class MidiRouting : public ::testing::Test
{
protected:
    static constexpr const char* portId = "virtual-out-1";

    MidiRouting()
    {
        ports.addOutput ("Virtual Synth", portId);
        makeEngine();
    }

    // The old engine is destroyed before the new one is built. Clearing the port's record makes
    // each case start with nothing sent.
    void makeEngine()
    {
        engine.reset();
        engine = std::make_unique<QuorvelAudioProcessor> (ports);
        ports.clearSentMessages (portId);
    }

    // Hands an opened port to the engine directly, bypassing setMidiOutput, so no patch dump
    // request is queued.
    void attachPort() { Access::attachOutputPort (*engine, ports.openOutput (portId)); }

    void tick() { engine->timerCallback(); }

    /** Runs one block with audio full of noise and checks that the engine returned silence. */
    template <typename SampleType = float>
    juce::MidiBuffer process (juce::MidiBuffer midi = {})
    {
        // Non-zero audio makes the silence check meaningful: a pass-through would leave a
        // magnitude of 0.25.
        juce::AudioBuffer<SampleType> audio (2, 64);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, (SampleType) 0.25);

        engine->processBlock (audio, midi);
        EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), (SampleType) 0);
        return midi;
    }

    std::vector<Bytes> sentToPort() const { return bytesOf (ports.getSentMessages (portId)); }

    VirtualMidiPortSystem ports;
    std::unique_ptr<QuorvelAudioProcessor> engine;
};
} // namespace

//==============================================================================
TEST_F (MidiRouting, EngineMessagesReachThePortAndTheHostExactlyOnce)
{
    attachPort();
    const auto controller = juce::MidiMessage::controllerEvent (1, 20, 64);
    const auto program = juce::MidiMessage::programChange (1, 5);

    engine->sendMidi (controller);
    engine->sendMidi (program);
    tick();
    EXPECT_EQ (sentToPort(), (std::vector<Bytes> { bytesOf (controller), bytesOf (program) }));

    // The flushed messages land in the buffer last, so the next block does not copy them to the port again.
    EXPECT_EQ (eventsOf (process()), (std::vector<Event> { { 0, bytesOf (controller) }, { 0, bytesOf (program) } }));
    // A second tick and a second block add nothing, so each message went out once per destination.
    tick();
    EXPECT_EQ (sentToPort().size(), 2u);
    EXPECT_TRUE (process().isEmpty());
}

TEST_F (MidiRouting, DoublePrecisionBlocksRouteLikeFloatBlocks)
{
    attachPort();
    const auto controller = juce::MidiMessage::controllerEvent (1, 21, 7);
    engine->sendMidi (controller);

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (juce::MidiMessage::noteOn (5, 60, (juce::uint8) 90), 3);
    // The engine's message comes out at sample 0 ahead of the host note at sample 3, and the note
    // returns on its own channel 5 (0x94).
    EXPECT_EQ (eventsOf (process<double> (hostMidi)),
               (std::vector<Event> { { 0, bytesOf (controller) }, { 3, { 0x94, 60, 90 } } }));

    tick();
    // With no channel set, the port copy of the note is readdressed to channel 1 (0x90).
    EXPECT_EQ (sentToPort(), (std::vector<Bytes> { bytesOf (controller), { 0x90, 60, 90 } }));
}

TEST_F (MidiRouting, WithNoPortEveryTickDropsThePortMessagesAndTheHostStillGetsThem)
{
    const auto controller = juce::MidiMessage::controllerEvent (1, 22, 1);
    engine->sendMidi (controller);
    // This tick runs with no port, so it drops the device copy; the port attached afterwards
    // receives nothing.
    tick();

    attachPort();
    tick();
    EXPECT_TRUE (sentToPort().empty());
    EXPECT_EQ (eventsOf (process()), (std::vector<Event> { { 0, bytesOf (controller) } }));
}

TEST_F (MidiRouting, EachQueueDropsOnlyWhatItHasNoRoomFor)
{
    // Both queues hold cap messages. Sending cap + 6 overfills both, and each keeps only the first
    // cap.
    constexpr int cap = (int) MidiMessageQueue::maxQueuedMessages;
    const auto marker = juce::MidiMessage::programChange (1, 99);

    std::vector<Bytes> firstCapMessages;
    for (int n = 0; n < cap; ++n)
        firstCapMessages.push_back (bytesOf (numberedController (n)));

    for (const bool drainPortFirst : { true, false })
    {
        SCOPED_TRACE (drainPortFirst ? "host queue full, device queue drained" : "device queue full, host queue drained");
        makeEngine();
        attachPort();

        for (int n = 0; n < cap + 6; ++n)
            engine->sendMidi (numberedController (n));

        std::vector<Bytes> atHost;
        auto takeHostBlock = [&]
        {
            for (const auto& e : eventsOf (process()))
                atHost.push_back (e.bytes);
        };

        // Draining one queue makes room only there. For example, with drainPortFirst the tick
        // empties the device queue while the host queue stays full. The marker then reaches the
        // port but is dropped from the host queue, so only the port list gains it.
        if (drainPortFirst) tick(); else takeHostBlock();

        engine->sendMidi (marker);
        tick();
        takeHostBlock();

        auto expectedAtPort = firstCapMessages;
        auto expectedAtHost = firstCapMessages;
        (drainPortFirst ? expectedAtPort : expectedAtHost).push_back (bytesOf (marker));

        EXPECT_EQ (sentToPort(), expectedAtPort);
        EXPECT_EQ (atHost, expectedAtHost);
    }
}

TEST_F (MidiRouting, HostMidiReachesThePortReaddressedAndReturnsToTheHostUnchanged)
{
    struct Row { const char* what; Bytes fromHost, atPortOnChannel3, atPortOnChannel16; };
    // Channel messages have their low nibble replaced with the chosen channel: 0x99 becomes 0x92
    // on channel 3 and 0x9f on channel 16. System messages from 0xf0 up pass unchanged, even when
    // cut short.
    const Row rows[] {
        { "note on, channel 10",        { 0x99, 60, 100 },        { 0x92, 60, 100 },        { 0x9f, 60, 100 } },
        { "note off, channel 1",        { 0x80, 60, 0 },          { 0x82, 60, 0 },          { 0x8f, 60, 0 } },
        { "aftertouch, channel 2",      { 0xa1, 61, 5 },          { 0xa2, 61, 5 },          { 0xaf, 61, 5 } },
        { "controller, channel 3",      { 0xb2, 7, 99 },          { 0xb2, 7, 99 },          { 0xbf, 7, 99 } },
        { "program change, channel 6",  { 0xc5, 12 },             { 0xc2, 12 },             { 0xcf, 12 } },
        { "pressure, channel 16",       { 0xdf, 40 },             { 0xd2, 40 },             { 0xdf, 40 } },
        { "pitch bend, channel 8",      { 0xe7, 0, 64 },          { 0xe2, 0, 64 },          { 0xef, 0, 64 } },
        { "truncated note on",          { 0x94, 60 },             { 0x92, 60 },             { 0x9f, 60 } },
        { "clock",                      { 0xf8 },                 { 0xf8 },                 { 0xf8 } },
        { "start",                      { 0xfa },                 { 0xfa },                 { 0xfa } },
        { "active sensing",             { 0xfe },                 { 0xfe },                 { 0xfe } },
        { "song position",              { 0xf2, 1, 2 },           { 0xf2, 1, 2 },           { 0xf2, 1, 2 } },
        { "song select",                { 0xf3, 5 },              { 0xf3, 5 },              { 0xf3, 5 } },
        { "time code",                  { 0xf1, 0x23 },           { 0xf1, 0x23 },           { 0xf1, 0x23 } },
        { "other system exclusive",     { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 },
                                        { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 },
                                        { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } },
        { "system exclusive cut short", { 0xf0, 0x00, 0x20 },     { 0xf0, 0x00, 0x20 },     { 0xf0, 0x00, 0x20 } },
        { "lone start of exclusive",    { 0xf0 },                 { 0xf0 },                 { 0xf0 } },
    };

    for (const int channel : { 3, 16 })
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        makeEngine();
        attachPort();
        engine->setMidiChannel (channel);

        juce::MidiBuffer hostMidi;
        std::vector<Event> sentByHost;
        std::vector<Bytes> expectedAtPort;

        for (size_t i = 0; i < std::size (rows); ++i)
        {
            // Events are spaced 3 samples apart so each row keeps its own position and order.
            addRawEvent (hostMidi, rows[i].fromHost, (int) i * 3);
            sentByHost.push_back ({ (int) i * 3, rows[i].fromHost });
            expectedAtPort.push_back (channel == 3 ? rows[i].atPortOnChannel3 : rows[i].atPortOnChannel16);
        }

        // Confirms the buffer kept every row as given, so any change seen later comes from the
        // engine.
        ASSERT_EQ (eventsOf (hostMidi), sentByHost);
        // The host gets its events back unchanged; only the port copies are readdressed.
        EXPECT_EQ (eventsOf (process (hostMidi)), sentByHost);

        tick();
        const auto atPort = sentToPort();
        ASSERT_EQ (atPort.size(), expectedAtPort.size());

        for (size_t i = 0; i < atPort.size(); ++i)
            EXPECT_EQ (atPort[i], expectedAtPort[i]) << rows[i].what;
    }
}

TEST_F (MidiRouting, FlushedMessagesFollowTheBlocksOwnEventsAtSampleZeroInQueueOrder)
{
    const auto first = juce::MidiMessage::controllerEvent (1, 20, 1);
    const Bytes twelveByteExclusive { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, 0x01, 0x05, 0xf7 };
    const auto last = juce::MidiMessage::programChange (1, 3);

    engine->sendMidi (first);
    engine->sendMidi (messageOf (twelveByteExclusive));
    engine->sendMidi (last);

    juce::MidiBuffer hostMidi;
    addRawEvent (hostMidi, { 0x90, 64, 1 }, 0);
    addRawEvent (hostMidi, { 0x80, 64, 0 }, 17);

    // The host event at sample 0 comes first, then the queued messages at sample 0 in send order
    // (including the multi-byte exclusive), then the event at 17.
    EXPECT_EQ (eventsOf (process (hostMidi)), (std::vector<Event> {
        { 0, { 0x90, 64, 1 } },
        { 0, bytesOf (first) },
        { 0, twelveByteExclusive },
        { 0, bytesOf (last) },
        { 17, { 0x80, 64, 0 } },
    }));
}

TEST_F (MidiRouting, BusyQueueLockAtTheFlushMovesTheHostQueueToTheNextBlockInOrder)
{
    const std::vector<juce::MidiMessage> queued { numberedController (1), numberedController (2), numberedController (3) };

    for (const auto& m : queued)
        engine->sendMidi (m);

    juce::WaitableEvent lockHeld, mayRelease;
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (Access::getQueueLock (*engine));
        lockHeld.signal();
        mayRelease.wait();
    });

    // The flush runs while another thread holds the queue lock. It returns without waiting and
    // leaves the block empty.
    lockHeld.wait();
    juce::MidiBuffer blockedBlock;
    Access::flushHostMidiQueue (*engine, blockedBlock);
    mayRelease.signal();
    holder.join();

    EXPECT_TRUE (blockedBlock.isEmpty());

    juce::MidiBuffer hostMidi;
    addRawEvent (hostMidi, { 0xf8 }, 0);
    // The held-back messages arrive in the next block, after its own event at sample 0 and in
    // their original order.
    EXPECT_EQ (eventsOf (process (hostMidi)), (std::vector<Event> {
        { 0, { 0xf8 } },
        { 0, bytesOf (queued[0]) },
        { 0, bytesOf (queued[1]) },
        { 0, bytesOf (queued[2]) },
    }));
}

TEST_F (MidiRouting, ReleaseResourcesSendsAllNotesOffToThePortOnly)
{
    struct Row { int channel; Bytes expected; };
    // Controller 123 with value 0 is MIDI's All Notes Off. The channel is in the low nibble, so
    // channel 7 gives 0xb6.
    const Row rows[] { { 1, { 0xb0, 0x7b, 0x00 } }, { 7, { 0xb6, 0x7b, 0x00 } }, { 16, { 0xbf, 0x7b, 0x00 } } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("channel " + std::to_string (row.channel));
        makeEngine();
        attachPort();
        engine->setMidiChannel (row.channel);

        engine->releaseResources();
        // The block is empty, so the notes-off message goes only to the port.
        EXPECT_TRUE (process().isEmpty());
        tick();
        EXPECT_EQ (sentToPort(), (std::vector<Bytes> { row.expected }));
    }
}

TEST_F (MidiRouting, DestroyingTheEngineSendsNothingThatIsStillQueued)
{
    attachPort();
    engine->sendMidi (juce::MidiMessage::controllerEvent (1, 20, 5));
    engine->releaseResources();
    ASSERT_TRUE (ports.isOutputOpen (portId));

    // Destroying the engine closes the port without sending the queued controller or the notes-off
    // message.
    engine.reset();

    EXPECT_TRUE (sentToPort().empty());
    EXPECT_FALSE (ports.isOutputOpen (portId));
}

//==============================================================================
TEST_F (MidiRouting, AnIdleBlockReturnsWhileAnotherThreadHoldsTheQueueLock)
{
    attachPort();
    const auto controller = juce::MidiMessage::controllerEvent (1, 23, 9);
    engine->sendMidi (controller);

    // The holder keeps the queue lock on another thread for the whole span in which both blocks
    // run.
    QueueLockHolder holder (*engine);
    juce::MidiBuffer floatBlock, doubleBlock;
    juce::WaitableEvent finished;

    std::thread audio ([&]
    {
        floatBlock = process();
        doubleBlock = process<double>();
        finished.signal();
    });

    // The timeout only stops a hang. A true result means both blocks returned while the lock was
    // still held.
    const bool returnedWhileLockHeld = finished.wait (failureGuardMilliseconds);
    holder.release();
    audio.join();

    EXPECT_TRUE (returnedWhileLockHeld) << "a block without MIDI waited for the queue lock";
    EXPECT_TRUE (floatBlock.isEmpty());
    EXPECT_TRUE (doubleBlock.isEmpty());

    // The busy lock only moved the engine's own message on to the next block.
    EXPECT_EQ (eventsOf (process()), (std::vector<Event> { { 0, bytesOf (controller) } }));
    tick();
    EXPECT_EQ (sentToPort(), (std::vector<Bytes> { bytesOf (controller) }));
}

TEST_F (MidiRouting, ABlockWithMidiDeliversEveryEventToThePortOnceTheQueueLockIsFree)
{
    struct Row { const char* what; bool sequencerOn; std::vector<Event> fromHost; std::vector<Bytes> atPort; };
    const Row rows[] {
        { "host events", false,
          { { 0, { 0x93, 60, 90 } }, { 5, { 0xb7, 1, 64 } }, { 9, { 0xf8 } }, { 30, { 0x83, 60, 0 } } },
          { { 0x90, 60, 90 }, { 0xb0, 1, 64 }, { 0xf8 }, { 0x80, 60, 0 } } },
        { "the sequencer's note alone", true,
          {},
          { { 0x90, defaultSequencerNote, sequencerNoteVelocity } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        makeEngine();
        attachPort();

        if (row.sequencerOn)
            engine->parameters.getParameter ("seq_enabled")->setValueNotifyingHost (1.0f);

        juce::MidiBuffer hostMidi;
        for (const auto& event : row.fromHost)
            addRawEvent (hostMidi, event.bytes, event.samplePosition);

        {
            QueueLockHolder holder (*engine);
            // The block starts while the lock is held and finishes after release; join waits for
            // it before the tick reads the queue.
            std::thread audio ([&] { process (hostMidi); });
            holder.release();
            audio.join();
        }

        tick();
        EXPECT_EQ (sentToPort(), row.atPort);
    }
}

// Host automation and the block's MIDI both queue on the audio thread, which must not allocate for them.
TEST_F (MidiRouting, ChannelMessagesQueueWithoutAllocating)
{
    // The port is attached and ticked before counting begins.
    attachPort();
    tick();

    juce::MidiBuffer hostEvents;
    // Alternating note-ons and program changes over channels 1 to 16 give 64 host events per
    // block.
    for (int i = 0; i < 64; ++i)
        hostEvents.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 16, 40 + i, (juce::uint8) 80)
                                        : juce::MidiMessage::programChange (1 + i % 16, i), i);

    constexpr int blocks = 8;
    juce::MidiBuffer block;
    // Reserving the buffer and building the audio outside the counted span keeps their own
    // allocations out of the count.
    block.ensureSize (4096);
    juce::AudioBuffer<float> audio (2, 64);
    int allocations = 0;

    {
        const ScopedAllocationCounter counter;

        for (int b = 0; b < blocks; ++b)
        {
            engine->sendMidi (numberedController (b));
            block.clear();
            // Each block copies in the same 64 host events and adds one engine controller through
            // sendMidi.
            block.addEvents (hostEvents, 0, -1, 0);
            engine->processBlock (audio, block);
        }

        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0);
    tick();
    // Each of the 8 blocks sends one engine message plus 64 copies of host events: 8 × 65 = 520
    // messages at the port.
    EXPECT_EQ (sentToPort().size(), (size_t) blocks * (1 + 64));
}
