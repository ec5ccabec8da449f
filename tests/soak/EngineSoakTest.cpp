#include "support/MidiBytes.h"
#include "support/SimulatedPro800.h"
#include "support/VirtualMidiPorts.h"

#include "engine/QuorvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

// Runs, at once and for a bounded time, every thread the engine meets in a host: an audio thread with host MIDI and
// automation, the message thread with the engine's timer and an editor that opens and closes, the synthesizer answering
// on its input thread, a thread saving and restoring the state, and ports coming and going. Then every message is
// accounted for.
namespace
{
using Bytes = MidiBytes;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds soakDuration()
{
    const auto* seconds = std::getenv ("KORVANEL_SOAK_SECONDS");
    return std::chrono::milliseconds (juce::roundToInt (1000.0 * (seconds != nullptr ? std::atof (seconds) : 2.0)));
}

bool isChannelMessage (const Bytes& bytes) { return ! bytes.empty() && bytes[0] >= 0x80 && bytes[0] < 0xf0; }
bool isNote (const Bytes& bytes)           { return bytes.size() == 3 && (bytes[0] & 0xe0) == 0x80; }
bool isAllNotesOff (const Bytes& bytes)    { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0xb0 && bytes[1] == 0x7b; }

bool isPatchDumpReply (const Bytes& bytes)
{
    static const Bytes header { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x78 };
    return bytes.size() > header.size() && std::equal (header.begin(), header.end(), bytes.begin());
}

/** The audio thread opens every block's MIDI with this system-exclusive tag, which carries the block's number. */
Bytes blockTag (int block)
{
    return { 0xf0, 0x7d, 0x4b, block & 0x7f, (block >> 7) & 0x7f, (block >> 14) & 0x7f, (block >> 21) & 0x7f, 0xf7 };
}

int blockOfTag (const Bytes& bytes)
{
    if (bytes.size() != 8 || bytes[0] != 0xf0 || bytes[1] != 0x7d || bytes[2] != 0x4b)
        return -1;

    return bytes[3] | (bytes[4] << 7) | (bytes[5] << 14) | (bytes[6] << 21);
}

//==============================================================================
/** Hands out the virtual ports, and logs every message any output port is sent, in sending order, in one list. */
class LoggingPortSystem : public MidiPortSystem
{
public:
    explicit LoggingPortSystem (VirtualMidiPortSystem& portsToWrap) : ports (portsToWrap) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return ports.getAvailableOutputs(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override  { return ports.getAvailableInputs(); }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        auto port = ports.openOutput (identifier);

        if (port == nullptr)
            return {};

        return std::make_unique<LoggedOutput> (*this, std::move (port));
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        return ports.openInput (identifier, callback);
    }

    std::vector<Bytes> takeLog()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::move (log);
    }

    /** The highest block whose tag has reached a port, or -1. */
    int getLastBlockSent() const noexcept { return lastBlockSent.load(); }

private:
    struct LoggedOutput : public MidiOutputPort
    {
        LoggedOutput (LoggingPortSystem& ownerToUse, std::unique_ptr<MidiOutputPort> portToUse)
            : owner (ownerToUse), port (std::move (portToUse)) {}

        juce::String getName() const override { return port->getName(); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            {
                const std::lock_guard<std::mutex> lock (owner.mutex);
                owner.log.push_back (bytesOf (message));
            }

            const auto block = blockOfTag (bytesOf (message));

            if (block >= 0)
                owner.lastBlockSent.store (block);

            port->sendMessageNow (message);
        }

        LoggingPortSystem& owner;
        std::unique_ptr<MidiOutputPort> port;
    };

    VirtualMidiPortSystem& ports;
    std::mutex mutex;
    std::vector<Bytes> log;
    std::atomic<int> lastBlockSent { -1 };
};

/** A host transport playing at 120 beats a minute, moved on by the audio thread once per block. */
class RunningTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }

    double ppq = 0.0;
};

void setParameter (QuorvelAudioProcessor& engine, const juce::String& id, float value)
{
    auto* parameter = engine.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
/** What the host saw: per block, the messages the port should receive for it, and the engine's own messages in order. */
struct HostRecord
{
    std::vector<std::vector<Bytes>> portMessagesOfBlock;
    std::vector<Bytes> engineMessages;
    int releases = 0;
};

class SoakAudioThread
{
public:
    SoakAudioThread (QuorvelAudioProcessor& engineToUse, LoggingPortSystem& portsToUse)
        : engine (engineToUse), ports (portsToUse) {}

    /** True while the port lags far behind the blocks, as it does while the message thread is busy (opening the editor
        decodes its pictures). The audio thread then waits, so that the queues stay far below their caps of 1024 messages
        and every message must arrive. */
    bool isFarAheadOfPort() const
    {
        return static_cast<int> (record.portMessagesOfBlock.size()) - ports.getLastBlockSent() > 48;
    }

    /** One host block: automation first, as hosts deliver it with the audio, then the block with its MIDI. */
    void processOneBlock (const juce::MidiMessage& reply)
    {
        const auto block = static_cast<int> (record.portMessagesOfBlock.size());

        juce::MidiBuffer midi;
        midi.addEvent (messageOf (blockTag (block)), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1 + block % 16, block & 0x3fff), 64);
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + (block * 7) % 16, 1, block % 128), 200);
        midi.addEvent (juce::MidiMessage::midiClock(), 300);

        if (block % 16 == 5)
            midi.addEvent (reply, 400);

        setParameter (engine, "osca_freq", (float) (block % 128));
        setParameter (engine, "osca_saw", (block / 3) % 2 == 0 ? 0.0f : 127.0f);

        if (block % 97 == 13)
            setParameter (engine, "preset_program", (float) (block % 100));

        std::vector<Bytes> hostEvents;

        for (const auto metadata : midi)
            hostEvents.push_back ({ metadata.data, metadata.data + metadata.numBytes });

        transport.ppq += 0.0533;
        engine.setPlayHead (&transport);
        audio.setNotClear();
        engine.processBlock (audio, midi);
        engine.setPlayHead (nullptr);

        std::vector<Bytes> blockEvents;

        for (const auto metadata : midi)
            blockEvents.push_back ({ metadata.data, metadata.data + metadata.numBytes });

        // The engine adds its events at sample 0, after the tag: the sequencer's notes, then its own queued messages.
        const auto added = blockEvents.size() - hostEvents.size();
        std::vector<Bytes> forPort { blockEvents[0] };
        bool engineMessageAdded = false;

        for (std::size_t i = 1; i <= added; ++i)
        {
            if (isNote (blockEvents[i]))
            {
                EXPECT_FALSE (engineMessageAdded) << "the sequencer's notes come before the queued messages";
                forPort.push_back (blockEvents[i]);
            }
            else
            {
                engineMessageAdded = true;
                record.engineMessages.push_back (blockEvents[i]);
            }
        }

        for (std::size_t i = 1 + added; i < blockEvents.size(); ++i)
        {
            EXPECT_EQ (blockEvents[i], hostEvents[i - added]) << "the host's events go back unchanged";

            if (! isPatchDumpReply (blockEvents[i]))
                forPort.push_back (blockEvents[i]);
        }

        record.portMessagesOfBlock.push_back (std::move (forPort));

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            EXPECT_EQ (audio.findMinMax (channel, 0, audio.getNumSamples()), juce::Range<float>())
                << "the engine stays silent";

        // Hosts stop and start processing now and then.
        if (block % 500 == 499)
        {
            engine.releaseResources();
            ++record.releases;
            engine.prepareToPlay (48000.0, 512);
        }
    }

    HostRecord record;

private:
    QuorvelAudioProcessor& engine;
    LoggingPortSystem& ports;
    RunningTransport transport;
    juce::AudioBuffer<float> audio { 2, 512 };
};

/** Walks the port's log: each block's messages arrive whole and in block order, the engine's own messages arrive in the
    order the host got them, one All Notes Off per stop, no patch-dump reply from the host's MIDI reaches the port, and
    every note ends on the channel it started on, at a stop as well as in a block. */
void expectEveryMessageAccountedFor (const std::vector<Bytes>& portLog, const HostRecord& record)
{
    std::vector<Bytes> engineMessagesAtPort;
    int nextBlock = 0;
    int allNotesOff = 0;
    Bytes soundingNote;

    for (std::size_t i = 0; i < portLog.size(); ++i)
    {
        const auto& message = portLog[i];
        ASSERT_FALSE (isPatchDumpReply (message)) << "a reply from the host's MIDI reached the port at " << i;

        const auto block = blockOfTag (message);

        if (block < 0)
        {
            if (isAllNotesOff (message))
            {
                ++allNotesOff;
            }
            else if (isNote (message))
            {
                // A stop ends the sounding note at the port; the host, and the port again, get its note-off in the next block.
                ASSERT_EQ (message[0] & 0xf0, 0x80) << "a stop sends only a note-off, at " << i;
                ASSERT_EQ ((Bytes { message[0] & 0x0f, message[1] }), soundingNote) << "a stop ends the sounding note where it started";
            }
            else
            {
                engineMessagesAtPort.push_back (message);
            }

            continue;
        }

        ASSERT_EQ (block, nextBlock) << "blocks reach the port each once and in order";
        ASSERT_LT (static_cast<std::size_t> (block), record.portMessagesOfBlock.size());
        const auto& expected = record.portMessagesOfBlock[(std::size_t) block];
        ASSERT_LE (i + expected.size(), portLog.size()) << "block " << block << " arrived incomplete";

        int channelNibble = -1;

        for (std::size_t j = 1; j < expected.size(); ++j)
        {
            auto arrived = portLog[i + j];
            auto wanted = expected[j];

            // The sequencer's notes arrive as the host got them: a note-off on the channel of its note-on.
            if (isNote (wanted))
            {
                ASSERT_EQ (arrived, wanted) << "note " << j << " of block " << block;

                const auto isNoteOn = (arrived[0] & 0xf0) == 0x90;
                ASSERT_EQ (isNoteOn, soundingNote.empty()) << "notes alternate, at block " << block;

                if (! isNoteOn)
                    ASSERT_EQ ((Bytes { arrived[0] & 0x0f, arrived[1] }), soundingNote) << "a note ends where it started";

                soundingNote = isNoteOn ? Bytes { arrived[0] & 0x0f, arrived[1] } : Bytes();
                continue;
            }

            if (isChannelMessage (arrived) && isChannelMessage (wanted))
            {
                if (channelNibble < 0)
                    channelNibble = arrived[0] & 0x0f;

                EXPECT_EQ (arrived[0] & 0x0f, channelNibble) << "the host's channel messages of one block share the engine's channel";
                arrived[0] &= 0xf0;
                wanted[0] &= 0xf0;
            }

            ASSERT_EQ (arrived, wanted) << "message " << j << " of block " << block;
        }

        i += expected.size() - 1;
        ++nextBlock;
    }

    EXPECT_EQ (static_cast<std::size_t> (nextBlock), record.portMessagesOfBlock.size()) << "every block reached the port";
    EXPECT_EQ (allNotesOff, record.releases) << "one All Notes Off per stop of processing";
    ASSERT_EQ (engineMessagesAtPort.size(), record.engineMessages.size()) << "the port and the host got the same messages";

    for (std::size_t i = 0; i < engineMessagesAtPort.size(); ++i)
        ASSERT_EQ (engineMessagesAtPort[i], record.engineMessages[i]) << "engine message " << i;
}

/** Runs a function on its own thread until told to stop, and says whether it came back. */
class Worker
{
public:
    template <typename Function>
    Worker (std::atomic<bool>& stopFlag, Function function)
        : thread ([this, &stopFlag, function]() mutable
                  {
                      while (! stopFlag.load())
                          function();

                      finished.store (true);
                  })
    {
    }

    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }

    bool hasFinished() const noexcept { return finished.load(); }

private:
    std::atomic<bool> finished { false };
    std::thread thread;
};

void pumpMessageThread (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

//==============================================================================
TEST (EngineSoak, AllThreadsAtOnceLoseNothingAndNeverDeadlock)
{
    VirtualMidiPortSystem virtualPorts;
    SimulatedPro800::Setup quickToAnswer;
    quickToAnswer.replyDelayMilliseconds = 2;
    SimulatedPro800 synthesizer (virtualPorts, quickToAnswer);
    virtualPorts.addOutput ("Desk Interface Out", "desk-out");
    LoggingPortSystem ports (virtualPorts);

    QuorvelAudioProcessor engine (ports);
    engine.prepareToPlay (48000.0, 512);
    setParameter (engine, "seq_enabled", 1.0f);
    ASSERT_TRUE (engine.setMidiOutput (synthesizer.getOutputIdentifier()));

    SoakAudioThread audio (engine, ports);
    const auto reply = SimulatedPro800::makeReply (7, synthesizer.getPatch (7));
    const juce::String outputs[] { synthesizer.getOutputIdentifier(), "desk-out" };

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    {
        Worker audioThread (stop, [&]
        {
            if (! audio.isFarAheadOfPort())
                audio.processOneBlock (reply);

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        });

        Worker stateThread (stop, [&, saved = juce::MemoryBlock()]() mutable
        {
            if (! saved.isEmpty())
            {
                engine.setStateInformation (saved.getData(), (int) saved.getSize());
                ++restores;
            }

            engine.getStateInformation (saved);
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
        });

        Worker hotplugThread (stop, [&]
        {
            virtualPorts.addOutput ("Hotplug Out", "hotplug-out");
            virtualPorts.addInput ("Hotplug In", "hotplug-in");
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            virtualPorts.removeOutput ("hotplug-out");
            virtualPorts.removeInput ("hotplug-in");
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        });

        // The message thread: the engine's timer, the editor, open now and then closed and opened again, and what the
        // editor does when the user works the panel.
        std::unique_ptr<juce::AudioProcessorEditor> editor (engine.createEditor());
        juce::Random random (800);
        const auto end = Clock::now() + soakDuration();

        for (int round = 0; Clock::now() < end; ++round)
        {
            pumpMessageThread (2);

            if (round % 25 == 0)  engine.setMidiOutput (outputs[(round / 25) % 2]);
            if (round % 15 == 0)  engine.sendAllParameters();
            if (round % 35 == 0)  engine.selectPreset (random.nextInt (4), random.nextInt (100));
            if (round % 35 == 17) engine.stepProgram (random.nextBool() ? 1 : -1);
            if (round % 20 == 0)  engine.setMidiChannel (1 + random.nextInt (16));
            if (round % 5 == 0)   setParameter (engine, "vcf_freq", (float) random.nextInt (128));
            if (round % 5 == 2)   setParameter (engine, "seq_step_" + juce::String (1 + random.nextInt (16)),
                                                (float) (24 + random.nextInt (73)));

            if (round % 400 == 399)
                editor.reset (editor == nullptr ? engine.createEditor() : nullptr);

            if (round % 10 == 0)
            {
                engine.getAvailableMidiOutputs();
                engine.getMidiOutputName();
                engine.getPresetDisplayText();
            }
        }

        editor.reset();
        stop.store (true);

        // Every thread must come back; one that does not is waiting for a lock it will never get.
        const auto deadline = Clock::now() + std::chrono::seconds (60);

        while (! (audioThread.hasFinished() && stateThread.hasFinished() && hotplugThread.hasFinished()))
        {
            if (Clock::now() > deadline)
            {
                ADD_FAILURE() << "deadlock: audio " << audioThread.hasFinished() << ", state " << stateThread.hasFinished()
                              << ", hot-plug " << hotplugThread.hasFinished();
                std::abort();
            }

            pumpMessageThread (5);
        }
    }

    // The port the last restore chose stays; whatever is still queued goes out now.
    audio.processOneBlock (reply);
    engine.timerCallback();
    audio.processOneBlock (reply);
    engine.timerCallback();

    const auto portLog = ports.takeLog();
    expectEveryMessageAccountedFor (portLog, audio.record);

    EXPECT_GT (audio.record.portMessagesOfBlock.size(), 100u);
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (synthesizer.getNumRepliesSent(), 0);
    std::cout << audio.record.portMessagesOfBlock.size() << " blocks, " << portLog.size() << " messages at the port, "
              << audio.record.engineMessages.size() << " of the engine's own, " << restores.load() << " restores, "
              << synthesizer.getNumRequestsReceived() << " dump requests, " << synthesizer.getNumRepliesSent()
              << " replies\n";
}
