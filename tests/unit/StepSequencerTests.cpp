#include "engine/QuorvelAudioProcessor.h"
#include "engine/StepSequencer.h"
#include "support/QuorvelAudioProcessorTestAccess.h"
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
using Bytes = std::vector<int>;
using Events = std::vector<Bytes>;
using Access = QuorvelAudioProcessorTestAccess;

Bytes noteOn (int channel, int note)  { return { 0x90 + channel - 1, note, 100 }; }
Bytes noteOff (int channel, int note) { return { 0x80 + channel - 1, note, 0 }; }

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void report (bool isPlaying, juce::Optional<double> ppq)
    {
        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setPpqPosition (ppq);
        position = info;
    }

    void play (double ppq) { report (true, ppq); }

    juce::Optional<PositionInfo> position;
};

class StepSequencer : public ::testing::Test
{
protected:
    StepSequencer() { ports.addOutput ("Synth", "synth"); }

    void setValue (const juce::String& id, float value)
    {
        auto* parameter = engine->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Gives every step its own note: step s plays 30 + s. */
    void setDistinctStepNotes()
    {
        for (int step = 1; step <= 16; ++step)
            setValue ("seq_step_" + juce::String (step), (float) (30 + step));
    }

    /** Processes one block and returns the MIDI it holds afterwards; every sequencer event must sit at sample 0. */
    Events process (int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::MidiBuffer midi;
        engine->processBlock (audio, midi);

        Events events;
        for (const auto metadata : midi)
        {
            EXPECT_EQ (metadata.samplePosition, 0);
            events.emplace_back (metadata.data, metadata.data + metadata.numBytes);
        }

        return events;
    }

    /** What the synthesizer's port has received once the engine's timer has sent what is queued, in order. */
    Events sentToPort()
    {
        engine->timerCallback();
        Events sent;

        for (const auto& m : ports.getSentMessages ("synth"))
            sent.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());

        return sent;
    }

    VirtualMidiPortSystem ports;
    FakePlayHead playHead;
    std::unique_ptr<QuorvelAudioProcessor> engine = std::make_unique<QuorvelAudioProcessor> (ports);
};
} // namespace

//==============================================================================
TEST (StepForPpqPosition, CountsSixteenthsAndWrapsEverySixteenSteps)
{
    const double hugePosition = 3.0e18;   // four times this does not fit into a 64-bit integer

    struct Row { double ppq; std::optional<int> step; };
    const Row rows[] {
        { 0.0, 0 },
        { 0.2499, 0 },
        { 0.25, 1 },
        { 0.3, 1 },
        { 3.75, 15 },
        { 3.999, 15 },
        { 4.0, 0 },
        { 4.1, 0 },
        { 17.0, 4 },
        { -0.1, 15 },
        { -0.25, 15 },
        { -0.26, 14 },
        { -0.3, 14 },
        { -0.5, 14 },
        { -3.9, 0 },
        { -4.0, 0 },
        { -4.01, 15 },
        { 1.0e12 + 0.5, 2 },
        { hugePosition, 0 },
        { -hugePosition, 0 },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { -std::numeric_limits<double>::infinity(), std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { std::numeric_limits<double>::max(), std::nullopt },
    };

    for (const auto& row : rows)
        EXPECT_EQ (stepForPpqPosition (row.ppq), row.step) << "PPQ " << row.ppq;
}

//==============================================================================
TEST_F (StepSequencer, FollowsTheHostsPositionIncludingNegativeOnes)
{
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);
    engine->setPlayHead (&playHead);

    struct Row { double ppq; Events expected; };
    const Row rows[] {
        { 0.0,  { noteOn (1, 31) } },
        { 0.1,  {} },                                  // same step: the note holds
        { 0.3,  { noteOff (1, 31), noteOn (1, 32) } },
        { 4.1,  { noteOff (1, 32), noteOn (1, 31) } },
        { -0.1, { noteOff (1, 31), noteOn (1, 46) } },
        { -0.3, { noteOff (1, 46), noteOn (1, 45) } },
        { 3.5,  {} },                                  // a jump onto the step played last sends nothing
        { 7.0,  { noteOff (1, 45), noteOn (1, 43) } },
    };

    for (const auto& row : rows)
    {
        playHead.play (row.ppq);
        EXPECT_EQ (process(), row.expected) << "PPQ " << row.ppq;
    }
}

TEST_F (StepSequencer, StoppingEndsTheNoteOnceAndRestartingPlaysTheStepAgain)
{
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);
    engine->setPlayHead (&playHead);

    playHead.play (1.0);
    EXPECT_EQ (process(), Events { noteOn (1, 35) });

    playHead.report (false, 1.0);
    EXPECT_EQ (process(), Events { noteOff (1, 35) });
    EXPECT_EQ (process(), Events {});

    playHead.play (1.0);
    EXPECT_EQ (process(), Events { noteOn (1, 35) });

    // Playing without a musical position, or with no position at all, stops the same way.
    playHead.report (true, {});
    EXPECT_EQ (process(), Events { noteOff (1, 35) });
    playHead.play (1.0);
    EXPECT_EQ (process(), Events { noteOn (1, 35) });
    playHead.position = {};
    EXPECT_EQ (process(), Events { noteOff (1, 35) });

    playHead.play (1.0);
    EXPECT_EQ (process(), Events { noteOn (1, 35) });
    setValue ("seq_enabled", 0.0f);
    EXPECT_EQ (process(), Events { noteOff (1, 35) });
    EXPECT_EQ (process(), Events {});
}

TEST_F (StepSequencer, APlayHeadThatNeverPlaysKeepsTheSequencerSilent)
{
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);
    engine->setPlayHead (&playHead);
    playHead.report (false, {});

    for (int block = 0; block < 40; ++block)
        ASSERT_EQ (process(), Events {}) << "block " << block;

    // Once the play head is gone the internal clock starts from its first step, not from where it would have got to.
    engine->setPlayHead (nullptr);
    EXPECT_EQ (process(), Events { noteOn (1, 31) });
}

TEST_F (StepSequencer, InternalClockSchedulesStepsAt44100HzIn512SampleBlocks)
{
    engine->prepareToPlay (44100.0, 512);
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);

    // Step s starts in the block that covers sample s * 5512.5 counted from the first block's start.
    struct Start { int block, step; };
    const Start starts[] { { 0, 0 }, { 10, 1 }, { 21, 2 }, { 32, 3 }, { 43, 4 }, { 161, 15 }, { 172, 0 }, { 183, 1 } };

    std::vector<std::pair<int, Events>> changes;
    for (int block = 0; block <= 183; ++block)
        if (auto events = process(); ! events.empty())
            changes.emplace_back (block, std::move (events));

    ASSERT_EQ (changes.size(), 18u);

    for (const auto& start : starts)
    {
        const auto found = std::find_if (changes.begin(), changes.end(), [&] (const auto& c) { return c.first == start.block; });
        ASSERT_NE (found, changes.end()) << "no step started in block " << start.block;

        const auto previousNote = 30 + (start.step + 15) % 16 + 1;
        const auto expected = start.block == 0 ? Events { noteOn (1, 31) }
                                               : Events { noteOff (1, previousNote), noteOn (1, 30 + start.step + 1) };
        EXPECT_EQ (found->second, expected) << "block " << start.block;
    }
}

TEST_F (StepSequencer, InternalClockMovesOneStepPerBlockWhenBlocksAreLongerThanAStep)
{
    engine->prepareToPlay (44100.0, 8192);
    setValue ("seq_enabled", 1.0f);

    EXPECT_EQ (process (8192), Events { noteOn (1, 48) });

    // Two steps with the same note still end one note and start another.
    for (int block = 1; block < 20; ++block)
        EXPECT_EQ (process (8192), (Events { noteOff (1, 48), noteOn (1, 48) })) << "block " << block;
}

TEST_F (StepSequencer, InternalClockStepsAtTheHostsSampleRateAndAt44100HzWithoutOne)
{
    // A step lasts an eighth of a second: step s starts in the 512-sample block that covers sample s * rate / 8.
    struct Case { const char* what; double sampleRate; std::vector<int> blocksOfSteps1To3; };
    const Case cases[] {
        { "48 kHz",                     48000.0,  { 11, 23, 35 } },
        { "96 kHz",                     96000.0,  { 23, 46, 70 } },
        { "no rate: 44.1 kHz",          0.0,      { 10, 21, 32 } },
        { "negative rate: 44.1 kHz",    -48000.0, { 10, 21, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine = std::make_unique<QuorvelAudioProcessor> (ports);
        engine->prepareToPlay (c.sampleRate, 512);
        setDistinctStepNotes();
        setValue ("seq_enabled", 1.0f);

        ASSERT_EQ (process(), Events { noteOn (1, 31) });

        std::vector<int> blocksWithANewStep;
        for (int block = 1; block <= c.blocksOfSteps1To3.back(); ++block)
            if (! process().empty())
                blocksWithANewStep.push_back (block);

        EXPECT_EQ (blocksWithANewStep, c.blocksOfSteps1To3);
    }
}

TEST_F (StepSequencer, PlaysOnTheCurrentChannelAndItsNotesReachThePort)
{
    Access::attachOutputPort (*engine, ports.openOutput ("synth"));
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);
    engine->setPlayHead (&playHead);
    engine->setMidiChannel (16);

    playHead.play (0.0);
    EXPECT_EQ (process(), Events { noteOn (16, 31) });

    playHead.play (0.5);
    EXPECT_EQ (process(), (Events { noteOff (16, 31), noteOn (16, 33) }));

    EXPECT_EQ (sentToPort(), (Events { noteOn (16, 31), noteOff (16, 31), noteOn (16, 33) }));
}

TEST_F (StepSequencer, ProcessingResumedAfterAStopEndsTheNoteTheHostStillHolds)
{
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);
    engine->setPlayHead (&playHead);

    playHead.play (2.0);
    EXPECT_EQ (process(), Events { noteOn (1, 39) });

    // The host stops processing and starts again, twice over; the note it received is ended once.
    engine->releaseResources();
    engine->prepareToPlay (48000.0, 512);
    engine->prepareToPlay (44100.0, 256);
    playHead.report (false, 2.0);
    EXPECT_EQ (process(), Events { noteOff (1, 39) });
    EXPECT_EQ (process(), Events {});

    playHead.play (2.0);
    EXPECT_EQ (process(), Events { noteOn (1, 39) });

    // Resumed while playing: the current step's note starts again after the note-off.
    engine->releaseResources();
    engine->prepareToPlay (48000.0, 512);
    EXPECT_EQ (process(), (Events { noteOff (1, 39), noteOn (1, 39) }));

    // A step's pitch is read when the step starts, not while it sounds.
    setValue ("seq_step_9", 60.0f);
    EXPECT_EQ (process(), Events {});
    playHead.play (2.3);
    EXPECT_EQ (process(), (Events { noteOff (1, 39), noteOn (1, 40) }));
    playHead.play (2.0);
    EXPECT_EQ (process(), (Events { noteOff (1, 40), noteOn (1, 60) }));
}

// A host's value outside 0..1 for the switch, NaN among them, plays as the switch reads it, live and in a restored copy.
TEST_F (StepSequencer, AHostsOddSwitchValuePlaysAsTheSwitchReadsLiveAndRestored)
{
    const std::uint32_t negativeNaNBits = 0xffc00007u;
    float negativeNaN;
    std::memcpy (&negativeNaN, &negativeNaNBits, sizeof (negativeNaN));

    struct Case { const char* what; float value; bool on; };
    const Case cases[] {
        { "NaN",            std::numeric_limits<float>::quiet_NaN(),   false },
        { "NaN ffc00007",   negativeNaN,                               false },
        { "minus infinity", -std::numeric_limits<float>::infinity(),   false },
        { "plus infinity",  std::numeric_limits<float>::infinity(),    true },
        { "1.5",            1.5f,                                      true },
    };

    playHead.play (0.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = c.on ? Events { noteOn (1, 48) } : Events {};

        engine = std::make_unique<QuorvelAudioProcessor> (ports);
        auto* sequencerSwitch = dynamic_cast<juce::AudioParameterBool*> (engine->parameters.getParameter ("seq_enabled"));
        ASSERT_NE (sequencerSwitch, nullptr);
        sequencerSwitch->setValueNotifyingHost (c.value);
        EXPECT_EQ (sequencerSwitch->get(), c.on);

        engine->setPlayHead (&playHead);
        EXPECT_EQ (process(), expected) << "live";

        juce::MemoryBlock state;
        engine->getStateInformation (state);
        engine = std::make_unique<QuorvelAudioProcessor> (ports);
        engine->setStateInformation (state.getData(), (int) state.getSize());
        engine->setPlayHead (&playHead);
        EXPECT_EQ (process(), expected) << "restored";
    }
}

//==============================================================================
namespace
{
/** The note-ons and note-offs among the messages, in order. */
Events notesOf (Events messages)
{
    Events notes;

    for (auto& message : messages)
        if ((message[0] & 0xe0) == 0x80)
            notes.push_back (std::move (message));

    return notes;
}

enum class NoteEnds { nextStep, sequencerSwitchedOff, transportStopped, processingResumed };
enum class ChannelChanges { byTheChooser, byARestore };

struct ChannelChangeCase
{
    const char* name;
    NoteEnds ends;
    ChannelChanges changes;
    Events atPortBeforeTheBlock;   // sent by the ending itself; the old channel is 3, the new one 9
    Events inTheBlock;             // the next block's notes, which the port then gets too
};

void PrintTo (const ChannelChangeCase& c, std::ostream* os) { *os << c.name; }

class NoteSoundingAcrossAChannelChange : public StepSequencer, public ::testing::WithParamInterface<ChannelChangeCase>
{
protected:
    NoteSoundingAcrossAChannelChange()
    {
        engine->setMidiOutput ("synth");
        setDistinctStepNotes();
        setValue ("seq_enabled", 1.0f);

        engine->setMidiChannel (9);
        juce::MemoryBlock state;
        engine->getStateInformation (state);
        stateOnChannel9 = state;
        engine->setMidiChannel (3);

        engine->setPlayHead (&playHead);
    }

    /** The notes of one block; the patch request that choosing or restoring the port queued is left out. */
    Events processNotes() { return notesOf (process()); }

    /** The notes that reached the synthesizer's port so far, in order. */
    Events notesAtPort() { return notesOf (sentToPort()); }

    juce::MemoryBlock stateOnChannel9;
};
} // namespace

// The synthesizer ends a note only on the channel that started it, so a note-off keeps its note-on's channel, at the host
// and at the port, however the channel changed while the note sounded.
TEST_P (NoteSoundingAcrossAChannelChange, EndsOnTheChannelOfItsNoteOn)
{
    const auto& c = GetParam();

    playHead.play (0.0);
    ASSERT_EQ (processNotes(), Events { noteOn (3, 31) });

    if (c.changes == ChannelChanges::byTheChooser)
        engine->setMidiChannel (9);
    else
        engine->setStateInformation (stateOnChannel9.getData(), (int) stateOnChannel9.getSize());

    ASSERT_EQ (engine->midiChannel.load(), 9);

    switch (c.ends)
    {
        case NoteEnds::nextStep:             playHead.play (0.3); break;
        case NoteEnds::sequencerSwitchedOff: setValue ("seq_enabled", 0.0f); break;
        case NoteEnds::transportStopped:     playHead.report (false, 0.0); break;
        case NoteEnds::processingResumed:    engine->releaseResources(); engine->prepareToPlay (48000.0, 512); break;
    }

    // All the synthesizer gets if processing stops for good here.
    auto expectedAtPort = Events { noteOn (3, 31) };
    expectedAtPort.insert (expectedAtPort.end(), c.atPortBeforeTheBlock.begin(), c.atPortBeforeTheBlock.end());
    EXPECT_EQ (notesAtPort(), expectedAtPort) << "before the next block";

    EXPECT_EQ (processNotes(), c.inTheBlock);

    expectedAtPort.insert (expectedAtPort.end(), c.inTheBlock.begin(), c.inTheBlock.end());
    EXPECT_EQ (notesAtPort(), expectedAtPort);
}

// Processing stopping ends the note at the port at once; the host, which gets nothing then, gets its note-off in the first
// block after processing resumes, which repeats it at the port.
INSTANTIATE_TEST_SUITE_P (StepSequencer, NoteSoundingAcrossAChannelChange, ::testing::Values (
    ChannelChangeCase { "NextStepAfterTheChooser", NoteEnds::nextStep, ChannelChanges::byTheChooser,
                        {}, { noteOff (3, 31), noteOn (9, 32) } },
    ChannelChangeCase { "NextStepAfterARestore", NoteEnds::nextStep, ChannelChanges::byARestore,
                        {}, { noteOff (3, 31), noteOn (9, 32) } },
    ChannelChangeCase { "SwitchedOffAfterTheChooser", NoteEnds::sequencerSwitchedOff, ChannelChanges::byTheChooser,
                        {}, { noteOff (3, 31) } },
    ChannelChangeCase { "SwitchedOffAfterARestore", NoteEnds::sequencerSwitchedOff, ChannelChanges::byARestore,
                        {}, { noteOff (3, 31) } },
    ChannelChangeCase { "TransportStoppedAfterTheChooser", NoteEnds::transportStopped, ChannelChanges::byTheChooser,
                        {}, { noteOff (3, 31) } },
    ChannelChangeCase { "TransportStoppedAfterARestore", NoteEnds::transportStopped, ChannelChanges::byARestore,
                        {}, { noteOff (3, 31) } },
    ChannelChangeCase { "ProcessingResumedAfterTheChooser", NoteEnds::processingResumed, ChannelChanges::byTheChooser,
                        { noteOff (3, 31) }, { noteOff (3, 31), noteOn (9, 31) } },
    ChannelChangeCase { "ProcessingResumedAfterARestore", NoteEnds::processingResumed, ChannelChanges::byARestore,
                        { noteOff (3, 31) }, { noteOff (3, 31), noteOn (9, 31) } }),
    [] (const ::testing::TestParamInfo<ChannelChangeCase>& info) { return std::string (info.param.name); });

// The host's own channel messages in the same block still go to the port on the engine's channel, before and after the
// sequencer's notes, which sit last at sample 0.
TEST_F (StepSequencer, TheHostsMessagesAroundTheNotesAreStillReaddressedAtThePort)
{
    Access::attachOutputPort (*engine, ports.openOutput ("synth"));
    setDistinctStepNotes();
    setValue ("seq_enabled", 1.0f);
    engine->setPlayHead (&playHead);
    engine->setMidiChannel (3);

    playHead.play (0.0);
    EXPECT_EQ (process(), Events { noteOn (3, 31) });
    engine->timerCallback();
    ports.clearSentMessages ("synth");

    engine->setMidiChannel (9);
    playHead.play (0.3);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 7, 100), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 0x2000), 10);
    engine->processBlock (audio, midi);

    EXPECT_EQ (sentToPort(), (Events { { 0x98, 60, 90 }, { 0xb8, 7, 100 }, noteOff (3, 31), noteOn (9, 32),
                                       { 0xe8, 0x00, 0x40 } }));
}
