#include "support/EngineMidiCapture.h"
#include "support/QuorvelAudioProcessorTestAccess.h"
#include "support/SimulatedPro800.h"
#include "support/StateBytes.h"

#include "engine/PatchDump.h"
#include "engine/StateBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
using Bytes = StateBytes;

/** A saved state with its XML edited. */
template <typename Edit>
Bytes withXmlEdited (const Bytes& block, Edit&& edit)
{
    auto xml = juce::parseXML (juce::String::fromUTF8 (xmlTextOf (block).c_str()));
    edit (*xml);

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    const auto* data = static_cast<const std::uint8_t*> (result.getData());
    return Bytes (data, data + result.getSize());
}

/** A saved state with one root attribute, or one parameter's value, replaced. */
Bytes withAttribute (const Bytes& block, const juce::String& parameterId, const juce::String& attribute, const juce::String& value)
{
    return withXmlEdited (block, [&] (juce::XmlElement& xml)
    {
        if (parameterId.isEmpty())
        {
            if (value.isEmpty())
                xml.removeAttribute (attribute);
            else
                xml.setAttribute (attribute, value);
        }
        else
        {
            for (auto* param : xml.getChildIterator())
                if (param->getStringAttribute ("id") == parameterId)
                    param->setAttribute (attribute, value);
        }
    });
}

/** Moves every parameter away from its default and sets channel 11; takes the MIDI that caused. */
void changeEverything (QuorvelAudioProcessor& processor)
{
    for (int i = 0; i < (int) ccParameterTable.size(); ++i)
        setParameterValue (processor, ccParameterTable[(size_t) i].parameterId, (float) ((i * 37 + 5) % 128));

    processor.selectPreset (2, 61);
    setParameterValue (processor, "seq_enabled", 1.0f);

    for (int step = 1; step <= 16; ++step)
        setParameterValue (processor, "seq_step_" + juce::String (step), (float) (24 + step * 4));

    processor.setMidiChannel (11);
    takeHostMidi (processor);
    processor.timerCallback();
}

/** An engine moved away from every default, with its own MIDI already taken. */
struct ChangedEngine
{
    ChangedEngine()
    {
        changeEverything (processor);
    }

    QuorvelAudioProcessor processor;
};
} // namespace

// The form of the block is the state block's own, checked by its own tests; here, what the engine puts into it.
TEST (SavedState, BlockHoldsTheTreeWithPortAndChannel)
{
    ChangedEngine engine;
    const auto block = saveState (engine.processor);
    ASSERT_GT (block.size(), 9u);

    const auto text = xmlTextOf (block);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State midiOutput=\"\" midiChannel=\"11\">", 0), 0u)
        << text;
    EXPECT_NE (text.find ("<PARAM id=\"osca_freq\" value=\"79.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"preset_program\" value=\"61.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"seq_step_16\" value=\"88.0\"/>"), std::string::npos) << text;

    // Saving changes nothing and sends nothing.
    EXPECT_TRUE (takeHostMidi (engine.processor).empty());
    EXPECT_EQ (saveState (engine.processor), block);
}

TEST (SavedState, RestoresAllValuesAndTheChannelIntoANewEngineWithoutSending)
{
    ChangedEngine engine;
    const auto block = saveState (engine.processor);

    QuorvelAudioProcessor restored;
    restoreState (restored, block);

    EXPECT_EQ (allParameterValues (restored), allParameterValues (engine.processor));
    EXPECT_EQ (allParameterValues (restored).size(), 60u);
    EXPECT_EQ (restored.midiChannel.load(), 11);
    EXPECT_EQ (restored.getPresetDisplayText(), "C-61");
    EXPECT_EQ (restored.getMidiOutputName(), "Host MIDI only");
    EXPECT_TRUE (takeHostMidi (restored).empty());

    // Sending is live again after the restore.
    setParameterValue (restored, "glide", 3.0f);
    EXPECT_EQ (takeHostMidi (restored), (std::vector<MidiBytes> { { 0xba, 30, 3 } }));
}

TEST (SavedState, RoundTripsByteForByte)
{
    ChangedEngine engine;
    const auto first = saveState (engine.processor);

    QuorvelAudioProcessor restored;
    restoreState (restored, first);
    EXPECT_EQ (saveState (restored), first);

    // Root properties and children the engine does not know are kept where they stand.
    auto text = xmlTextOf (first);
    text.replace (text.find (" midiOutput="), 0, " futureSetting=\"on\"");
    text.replace (text.rfind ("</PRO800State>"), 0, "<Extra note=\"kept\"/>");
    const auto extended = blockFromXmlText (text);

    QuorvelAudioProcessor future;
    restoreState (future, extended);
    EXPECT_EQ (saveState (future), extended);
}

TEST (SavedState, RestoredChannelIsClampedAndDefaultsToOne)
{
    QuorvelAudioProcessor source;
    const auto block = saveState (source);

    struct Case { const char* stored; int channel; };
    const Case cases[] {
        { "3", 3 }, { "16", 16 }, { "0", 1 }, { "17", 16 }, { "-5", 1 }, { "", 1 } /* missing */,
        { "abc", 1 }, { "-2147483648", 1 }, { "99999999999", 16 }, { " 7", 7 },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.setMidiChannel (9);
        restoreState (processor, withAttribute (block, {}, "midiChannel", c.stored));
        EXPECT_EQ (processor.midiChannel.load(), c.channel) << "stored \"" << c.stored << "\"";
    }
}

// A value that reads as NaN or an infinity gives the range's start, or its end for +infinity, and is a number in the tree
// and in the next save, also when the parameter holds that value already and so does not change.
TEST (SavedState, OddParameterValuesLandInTheirRanges)
{
    QuorvelAudioProcessor source;
    const auto block = saveState (source);

    struct Case { const char* stored; float knob; float step; float sequencer; };
    const Case cases[] {
        { "64.0", 64.0f, 64.0f, 1.0f }, { "3.99", 4.0f, 24.0f, 1.0f }, { "1e30", 127.0f, 96.0f, 1.0f },
        { "-1e30", 0.0f, 24.0f, 0.0f }, { "abc", 0.0f, 24.0f, 0.0f },
        { "nan", 0.0f, 24.0f, 0.0f }, { "-nan", 0.0f, 24.0f, 0.0f }, { "inf", 127.0f, 96.0f, 1.0f }, { "-inf", 0.0f, 24.0f, 0.0f },
        { "1e999", 127.0f, 96.0f, 1.0f }, { "-1e999", 0.0f, 24.0f, 0.0f },
    };

    for (const auto alreadyThere : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string ("stored \"") + c.stored + (alreadyThere ? "\" where the values land already" : "\" in a new engine"));

            const std::pair<const char*, float> landings[] { { "osca_freq", c.knob }, { "seq_step_2", c.step },
                                                             { "seq_enabled", c.sequencer } };
            QuorvelAudioProcessor processor;

            // Set and written to the tree, so that the restore changes none of them.
            if (alreadyThere)
            {
                for (const auto& [id, value] : landings)
                    setParameterValue (processor, id, value);

                saveState (processor);
                takeHostMidi (processor);
            }

            restoreState (processor, withAttribute (withAttribute (withAttribute (block, "osca_freq", "value", c.stored),
                                                                   "seq_step_2", "value", c.stored),
                                                    "seq_enabled", "value", c.stored));
            EXPECT_TRUE (takeHostMidi (processor).empty());

            const auto saved = juce::parseXML (juce::String::fromUTF8 (xmlTextOf (saveState (processor)).c_str()));
            ASSERT_NE (saved, nullptr);

            for (const auto& [id, expected] : landings)
            {
                EXPECT_EQ (parameterValue (processor, id), expected) << id;
                EXPECT_TRUE (std::isfinite ((double) processor.parameters.state.getChildWithProperty ("id", id).getProperty ("value")))
                    << id << " in the tree";
                EXPECT_TRUE (std::isfinite (saved->getChildByAttribute ("id", id)->getDoubleAttribute ("value"))) << id << " saved";
            }
        }
    }
}

//==============================================================================
namespace
{
class SavedStateWithPorts : public testing::Test
{
protected:
    SavedStateWithPorts()
    {
        ports.addOutput ("Interface In Use", "busy-out", true);
    }

    /** A state saved by an engine that had everything changed and the synthesizer's port chosen. */
    Bytes savedWithSynthesizerPort()
    {
        QuorvelAudioProcessor source { ports };
        changeEverything (source);
        source.setMidiOutput (synthesizer.getOutputIdentifier());
        return saveState (source);
    }

    /** Every restore that opened the synthesizer's port asked for the restored preset's patch: lets each request reach the
        synthesizer and each answer arrive and be applied, so that the engine ends with that patch over its restored values
        however the answers fell among the restores. */
    void settleRequestsAndAnswers (QuorvelAudioProcessor& processor)
    {
        auto& messageManager = *juce::MessageManager::getInstance();
        messageManager.runDispatchLoopUntil (50);

        ASSERT_TRUE (synthesizer.waitUntilEveryRequestIsAnswered (5000));

        for (int i = 0; i < 500 && QuorvelAudioProcessorTestAccess::hasPendingDump (processor); ++i)
            messageManager.runDispatchLoopUntil (10);

        ASSERT_FALSE (QuorvelAudioProcessorTestAccess::hasPendingDump (processor));
    }

    VirtualMidiPortSystem ports;
    SimulatedPro800 synthesizer { ports };
};
} // namespace

TEST_F (SavedStateWithPorts, RestoreOpensTheSavedPortAndSendsOnlyThePatchRequest)
{
    const auto block = savedWithSynthesizerPort();
    ASSERT_NE (xmlTextOf (block).find ("midiOutput=\"sim-pro800-out\" midiChannel=\"11\""), std::string::npos);
    const auto opened = ports.getNumTimesOutputOpened (synthesizer.getOutputIdentifier());

    QuorvelAudioProcessor restored { ports };
    restoreState (restored, block);

    EXPECT_EQ (restored.getMidiOutputIdentifier(), synthesizer.getOutputIdentifier());
    EXPECT_EQ (restored.getMidiOutputName(), synthesizer.getOutputName());
    EXPECT_EQ (ports.getNumTimesOutputOpened (synthesizer.getOutputIdentifier()), opened + 1);
    EXPECT_TRUE (ports.isInputStarted (synthesizer.getInputIdentifier()));
    EXPECT_EQ (restored.midiChannel.load(), 11);
    EXPECT_EQ (takeHostMidi (restored), (std::vector<MidiBytes> { patchDumpRequestBytes (0x05, 0x02) }));

    ports.clearSentMessages (synthesizer.getOutputIdentifier());
    restored.timerCallback();
    const auto sent = ports.getSentMessages (synthesizer.getOutputIdentifier());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (bytesOf (sent[0]), patchDumpRequestBytes (0x05, 0x02));

    EXPECT_EQ (saveState (restored), block);
}

TEST_F (SavedStateWithPorts, RestoredPortChoiceReplacesTheOpenOne)
{
    const auto block = savedWithSynthesizerPort();
    const auto& synthOut = synthesizer.getOutputIdentifier();

    struct Case { const char* what; juce::String midiOutput; bool open; const char* name; int requests; };
    const Case cases[] {
        { "same port: closed and opened again", synthOut,    true,  "PRO-800 MIDI Out", 1 },
        { "no port saved",                      "",          false, "Host MIDI only",   0 },
        { "port in use",                        "busy-out",  false, "Host MIDI only",   0 },
        { "port gone",                          "gone-out",  false, "Host MIDI only",   0 },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor { ports };
        processor.setMidiOutput (synthOut);
        takeHostMidi (processor);
        const auto opened = ports.getNumTimesOutputOpened (synthOut);

        restoreState (processor, withAttribute (block, {}, "midiOutput", c.midiOutput));

        EXPECT_EQ (processor.getMidiOutputName(), c.name) << c.what;
        EXPECT_EQ (processor.getMidiOutputIdentifier(), c.midiOutput) << c.what;
        EXPECT_EQ (ports.getNumTimesOutputOpened (synthOut), opened + (c.open ? 1 : 0)) << c.what;
        EXPECT_EQ (ports.isInputOpen (synthesizer.getInputIdentifier()), c.open) << c.what;
        EXPECT_EQ (takeHostMidi (processor).size(), (size_t) c.requests) << c.what;

        // A port that did not open is still the saved choice.
        EXPECT_NE (xmlTextOf (saveState (processor)).find ("midiOutput=\"" + c.midiOutput.toStdString() + "\""), std::string::npos)
            << c.what;
    }
}

TEST_F (SavedStateWithPorts, ARestoreDropsADumpReceivedBeforeItAndTakesTheAnswerToItsOwnRequest)
{
    const auto block = savedWithSynthesizerPort();
    const auto replyBeforeTheRestore = SimulatedPro800::makeReply (0, synthesizer.getPatch (0));

    // The saved port is gone: nothing overwrites the restored values.
    {
        QuorvelAudioProcessor processor { ports };
        processor.handleIncomingMidiMessage (nullptr, replyBeforeTheRestore);
        restoreState (processor, withAttribute (block, {}, "midiOutput", "gone-out"));
        const auto restored = allParameterValues (processor);

        processor.timerCallback();
        EXPECT_EQ (allParameterValues (processor), restored);
    }

    // The saved port opens: the synthesizer's answer to the restore's request is applied.
    QuorvelAudioProcessor processor { ports };
    processor.handleIncomingMidiMessage (nullptr, replyBeforeTheRestore);
    restoreState (processor, block);
    EXPECT_FALSE (QuorvelAudioProcessorTestAccess::hasPendingDump (processor));

    processor.timerCallback();
    ASSERT_TRUE (synthesizer.waitForRepliesDelivered (1, 10000));
    processor.timerCallback();

    for (const auto& [id, value] : synthesizer.getControlValues (261))
        EXPECT_EQ (parameterValue (processor, id), (float) value) << id;
}

TEST_F (SavedStateWithPorts, RestoringOnAHostThreadWhileAudioAndTimerRunIsSafe)
{
    const auto withPort = savedWithSynthesizerPort();
    QuorvelAudioProcessor defaults;
    const auto withoutPort = saveState (defaults);

    QuorvelAudioProcessor processor { ports };
    processor.prepareToPlay (48000.0, 64);

    std::atomic<bool> restoring { true };
    std::atomic<int> blocksWhileRestoring { 0 };

    // The host's audio thread: blocks at the pace of 64 samples at 48 kHz, with automation of one control delivered
    // alongside. Unpaced, its control changes would fill the port's queue between two timer ticks, and a full queue
    // rightly drops the patch request of the last restore.
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> audio (2, 64);

        for (int i = 0; restoring.load() || i < 10; ++i)
        {
            juce::MidiBuffer midi;
            setParameterValue (processor, "glide", (float) (i % 128));
            processor.processBlock (audio, midi);

            if (restoring.load())
                blocksWhileRestoring.fetch_add (1);

            std::this_thread::sleep_for (std::chrono::microseconds (1333));
        }
    });

    // The host's state thread: 40 restores, and more while the audio thread has not yet run alongside them.
    std::thread stateThread ([&]
    {
        for (int i = 0; i < 40 || (blocksWhileRestoring.load() == 0 && i < 40000); ++i)
        {
            restoreState (processor, i % 2 == 0 ? withPort : withoutPort);
            juce::MemoryBlock block;
            processor.getStateInformation (block);
        }

        restoreState (processor, withPort);
        restoring.store (false);
    });

    // The message thread keeps running the engine's timer meanwhile.
    while (restoring.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    stateThread.join();
    audioThread.join();

    EXPECT_GT (blocksWhileRestoring.load(), 0) << "the audio thread never ran alongside the restores";
    EXPECT_EQ (processor.getMidiOutputIdentifier(), synthesizer.getOutputIdentifier());
    EXPECT_TRUE (ports.isOutputOpen (synthesizer.getOutputIdentifier()));
    EXPECT_EQ (processor.midiChannel.load(), 11);

    settleRequestsAndAnswers (processor);

    QuorvelAudioProcessor reference { ports };
    restoreState (reference, withPort);
    settleRequestsAndAnswers (reference);

    auto values = allParameterValues (processor);
    auto expected = allParameterValues (reference);
    const auto glideIndex = 24u;   // automated throughout, so left out
    values.erase (values.begin() + glideIndex);
    expected.erase (expected.begin() + glideIndex);
    EXPECT_EQ (values, expected);
}

//==============================================================================
namespace
{
Bytes goldenState (const char* name)
{
    juce::MemoryBlock block;
    juce::File (KORVANEL_TEST_DATA_DIR).getChildFile (name).loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}
} // namespace

// States saved by an earlier build must keep restoring to the same engine.
TEST_F (SavedStateWithPorts, GoldenStatesStillRestore)
{
    const auto edited = goldenState ("golden-state-edited.bin");
    const auto fresh = goldenState ("golden-state-new-engine.bin");
    ASSERT_FALSE (edited.empty());
    ASSERT_FALSE (fresh.empty());

    QuorvelAudioProcessor processor { ports };
    restoreState (processor, edited);

    for (int i = 0; i < (int) ccParameterTable.size(); ++i)
        EXPECT_EQ (parameterValue (processor, ccParameterTable[(size_t) i].parameterId), (float) ((i * 37 + 5) % 128))
            << ccParameterTable[(size_t) i].parameterId;

    EXPECT_EQ (processor.getPresetDisplayText(), "C-61");
    EXPECT_EQ (parameterValue (processor, "seq_enabled"), 1.0f);
    for (int step = 1; step <= 16; ++step)
        EXPECT_EQ (parameterValue (processor, "seq_step_" + juce::String (step)), (float) (24 + step * 4)) << step;

    EXPECT_EQ (processor.midiChannel.load(), 11);
    EXPECT_EQ (processor.getMidiOutputIdentifier(), synthesizer.getOutputIdentifier());
    EXPECT_EQ (processor.getMidiOutputName(), synthesizer.getOutputName());
    EXPECT_EQ (takeHostMidi (processor), (std::vector<MidiBytes> { patchDumpRequestBytes (0x05, 0x02) }));
    EXPECT_EQ (saveState (processor), edited);

    restoreState (processor, fresh);

    QuorvelAudioProcessor newEngine;
    EXPECT_EQ (allParameterValues (processor), allParameterValues (newEngine));
    EXPECT_EQ (processor.midiChannel.load(), 1);
    EXPECT_EQ (processor.getMidiOutputName(), "Host MIDI only");
    EXPECT_FALSE (ports.isOutputOpen (synthesizer.getOutputIdentifier()));
    EXPECT_TRUE (takeHostMidi (processor).empty());
    EXPECT_EQ (saveState (processor), fresh);
    EXPECT_EQ (saveState (newEngine), fresh);
}

//==============================================================================
namespace
{
/** Runs an action once, from inside the first change of one of the 41 controls that something else makes: the second of two
    overlapping actions starts after the first and ends before it. */
class StartsInsideTheFirstControlChange : public juce::AudioProcessorValueTreeState::Listener
{
public:
    StartsInsideTheFirstControlChange (QuorvelAudioProcessor& engineToWatch, std::function<void()> actionToStart)
        : engine (engineToWatch), action (std::move (actionToStart))
    {
        for (const auto& row : ccParameterTable)
            engine.parameters.addParameterListener (row.parameterId, this);
    }

    ~StartsInsideTheFirstControlChange() override
    {
        for (const auto& row : ccParameterTable)
            engine.parameters.removeParameterListener (row.parameterId, this);
    }

    void parameterChanged (const juce::String&, float) override
    {
        if (! started)
        {
            started = true;
            action();
        }
    }

    bool started = false;

private:
    QuorvelAudioProcessor& engine;
    std::function<void()> action;
};

/** A patch whose every value differs from what a new engine and the changed engine's state hold. */
std::vector<std::uint8_t> patchOfOddValues()
{
    std::vector<std::uint8_t> patch;

    for (const auto& field : patchDumpLayout)
        writePatchDumpField (patch, field, field.rule == PatchDumpRule::word ? 3 : 64);

    return patch;
}

struct OverlapCase
{
    const char* name;
    void (*outer) (QuorvelAudioProcessor&, const Bytes& state);
    void (*inner) (QuorvelAudioProcessor&, const Bytes& state);
    std::vector<MidiBytes> sent;
};

void PrintTo (const OverlapCase& c, std::ostream* os) { *os << c.name; }

void restore (QuorvelAudioProcessor& engine, const Bytes& state)   { restoreState (engine, state); }
void keypadSelectsB05 (QuorvelAudioProcessor& engine, const Bytes&) { engine.selectPreset (1, 5); }
void applyDump (QuorvelAudioProcessor& engine, const Bytes&)       { engine.applyPatchDump (patchOfOddValues()); }

class OverlappingSuppression : public testing::TestWithParam<OverlapCase> {};
} // namespace

TEST_P (OverlappingSuppression, SendsNothingOfEitherActionButThePresetsOwnMessages)
{
    const auto& overlap = GetParam();

    ChangedEngine source;
    const auto state = saveState (source.processor);

    QuorvelAudioProcessor engine;
    StartsInsideTheFirstControlChange inner (engine, [&] { overlap.inner (engine, state); });
    overlap.outer (engine, state);

    ASSERT_TRUE (inner.started);
    EXPECT_EQ (takeHostMidi (engine), overlap.sent);

    // Sending is live again once both have ended.
    setParameterValue (engine, "master_tune", 101.0f);
    EXPECT_EQ (takeHostMidi (engine).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P (HostThreadAndMessageThread, OverlappingSuppression, testing::Values (
    OverlapCase { "KeypadSelectsAPresetDuringARestore", restore, keypadSelectsB05,
                  presetMessages (1, 5, 105, 0) },
    OverlapCase { "RestoreDuringADumpsApplication", applyDump, restore, {} }),
    [] (const testing::TestParamInfo<OverlapCase>& info) { return std::string (info.param.name); });

//==============================================================================
// A patch dump that the synthesizer sent before a restore began must never outlast the restore, however the restore and
// the message thread's application of that dump fall together.
namespace
{
/** Only a guard against a test that would otherwise hang: nothing here waits for it unless the engine is wrong. */
constexpr int failureGuardMilliseconds = 10000;

/** The reply that carries patchOfOddValues. */
juce::MidiMessage replyOfOddValues()
{
    auto patch = patchOfOddValues();
    patch.resize (minPatchDumpSize, 0);
    const auto reply = packPatchDumpReply (patch);
    return juce::MidiMessage (reply.data(), (int) reply.size());
}

/** The state with one parameter moved to the end of the tree, which a restore reads in order: when that parameter changes,
    every other restored value is in place. */
Bytes withParameterLast (const Bytes& block, const juce::String& parameterId)
{
    return withXmlEdited (block, [&] (juce::XmlElement& xml)
    {
        auto* param = xml.getChildByAttribute ("id", parameterId);
        xml.removeChildElement (param, false);
        xml.addChildElement (param);
    });
}

/** The state without one parameter, which a restore then gives its default. */
Bytes withoutParameter (const Bytes& block, const juce::String& parameterId)
{
    return withXmlEdited (block, [&] (juce::XmlElement& xml)
    {
        xml.removeChildElement (xml.getChildByAttribute ("id", parameterId), true);
    });
}

/** Signals, on the restoring thread, when the restore has put the whole tree in place. */
class RestoredTreeInPlace : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr const char* lastParameter = "seq_step_16";

    explicit RestoredTreeInPlace (QuorvelAudioProcessor& engineToWatch) : engine (engineToWatch)
    {
        engine.parameters.addParameterListener (lastParameter, this);
    }

    ~RestoredTreeInPlace() override { engine.parameters.removeParameterListener (lastParameter, this); }

    void parameterChanged (const juce::String&, float) override
    {
        inPlace.signal();

        if (onInPlace != nullptr)
            onInPlace();
    }

    juce::WaitableEvent inPlace;
    std::function<void()> onInPlace;

private:
    QuorvelAudioProcessor& engine;
};

/** Restores on a thread of its own; once the restore has put its tree in place, and before it goes on to the ports, runs
    `meanwhile` and then a timer tick. A second tick follows the restore's end. */
void restoreWithATickMeanwhile (QuorvelAudioProcessor& engine, const Bytes& state, const std::function<void()>& meanwhile)
{
    juce::WaitableEvent ticked;
    RestoredTreeInPlace treeInPlace (engine);
    treeInPlace.onInPlace = [&] { EXPECT_TRUE (ticked.wait (failureGuardMilliseconds)); };

    std::thread restoreThread ([&] { restoreState (engine, state); });
    EXPECT_TRUE (treeInPlace.inPlace.wait (failureGuardMilliseconds));
    meanwhile();
    engine.timerCallback();
    ticked.signal();
    restoreThread.join();

    engine.timerCallback();
}

/** Runs an action from inside every change of one parameter, before the parameter tree has taken the new value in. */
class InsideAParameterChange : public juce::AudioProcessorParameter::Listener
{
public:
    InsideAParameterChange (juce::AudioProcessorParameter& parameterToWatch, std::function<void()> actionToRun)
        : parameter (parameterToWatch), action (std::move (actionToRun))
    {
        parameter.addListener (this);
    }

    ~InsideAParameterChange() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        if (action != nullptr)
            std::exchange (action, nullptr)();
    }

    void parameterGestureChanged (int, bool) override {}

private:
    juce::AudioProcessorParameter& parameter;
    std::function<void()> action;
};

/** Records every value that one of the dump's parameters takes, on any thread, once a restore has ended, unless it is the
    restored value or the parameter is the one whose set was already under way. */
class ValuesAfterTheRestore : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ValuesAfterTheRestore (QuorvelAudioProcessor& engineToWatch, const QuorvelAudioProcessor& restored, juce::String setUnderWay)
        : engine (engineToWatch), underWay (std::move (setUnderWay))
    {
        for (const auto& field : patchDumpLayout)
        {
            restoredValues[field.parameterId] = parameterValue (restored, field.parameterId);
            engine.parameters.addParameterListener (field.parameterId, this);
        }
    }

    ~ValuesAfterTheRestore() override
    {
        for (const auto& field : patchDumpLayout)
            engine.parameters.removeParameterListener (field.parameterId, this);
    }

    void parameterChanged (const juce::String& id, float value) override
    {
        if (restoreEnded.load() && id != underWay && ! juce::exactlyEqual (value, restoredValues[id]))
        {
            const std::lock_guard<std::mutex> lock (mutex);
            others.push_back (id.toStdString() + " = " + std::to_string (value));
        }
    }

    std::vector<std::string> getOthers() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return others;
    }

    std::atomic<bool> restoreEnded { false };

private:
    QuorvelAudioProcessor& engine;
    const juce::String underWay;
    std::map<juce::String, float> restoredValues;
    mutable std::mutex mutex;
    std::vector<std::string> others;
};

enum class RestoreStarts
{
    betweenAFieldsCheckAndItsSet,   // the message thread holds no lock there
    insideAFieldsSet                // the message thread holds that parameter's listener lock there
};

enum class RestoreRuns
{
    wholeWhileTheApplicationWaits,
    untilItsTreeIsInPlaceWhileTheApplicationGoesOn,
    untilItsTreeIsInPlaceThenWaitsForTheApplicationsEnd,
    onTheMessageThreadInsideTheApplication
};

struct OverlapOrder
{
    const char* name;
    RestoreStarts starts;
    RestoreRuns runs;
    bool rightOnceBothEnded;   // else only from the next tick on
    bool stateHoldsTheField = true;
};

void PrintTo (const OverlapOrder& order, std::ostream* os) { *os << order.name; }

/** An engine whose message thread is applying a dump that arrived before a restore, when the restore begins. */
class RestoreDuringADumpsApplication : public testing::TestWithParam<OverlapOrder>
{
protected:
    /** The field at which the restore begins; its parameter holds the restored value already, so that the restore leaves it
        alone while the dump's value is half set. */
    static constexpr std::size_t field = 17;

    RestoreDuringADumpsApplication()
    {
        restoreState (reference, state);

        const auto* id = patchDumpLayout[field].parameterId;
        setParameterValue (engine, id, parameterValue (reference, id));
        takeHostMidi (engine);
        EXPECT_TRUE (engine.handlePatchDumpReply (replyOfOddValues()));
        afterTheRestore = std::make_unique<ValuesAfterTheRestore> (engine, reference, id);
    }

    void startRestore()
    {
        const auto runs = GetParam().runs;

        if (runs == RestoreRuns::onTheMessageThreadInsideTheApplication)
        {
            restoreState (engine, state);
            afterTheRestore->restoreEnded = true;
            return;
        }

        if (runs == RestoreRuns::untilItsTreeIsInPlaceThenWaitsForTheApplicationsEnd)
            treeInPlace.onInPlace = [this] { EXPECT_TRUE (applicationEnded.wait (failureGuardMilliseconds)); };

        restoreThread = std::thread ([this]
        {
            restoreState (engine, state);
            afterTheRestore->restoreEnded = true;
        });

        if (runs == RestoreRuns::wholeWhileTheApplicationWaits)
            restoreThread.join();
        else
            EXPECT_TRUE (treeInPlace.inPlace.wait (failureGuardMilliseconds));
    }

    /** The changed engine's state, with or without the field's parameter. */
    static Bytes stateToRestore (const Bytes& saved)
    {
        const auto state = withParameterLast (saved, RestoredTreeInPlace::lastParameter);
        return GetParam().stateHoldsTheField ? state : withoutParameter (state, patchDumpLayout[field].parameterId);
    }

    ChangedEngine source;
    const Bytes state = stateToRestore (saveState (source.processor));
    QuorvelAudioProcessor reference, engine;
    RestoredTreeInPlace treeInPlace { engine };
    std::unique_ptr<ValuesAfterTheRestore> afterTheRestore;
    juce::WaitableEvent applicationEnded;
    std::thread restoreThread;
};
} // namespace

TEST_P (RestoreDuringADumpsApplication, LeavesTheRestoredValues)
{
    const auto& order = GetParam();
    ASSERT_NE (allParameterValues (engine), allParameterValues (reference));

    std::unique_ptr<InsideAParameterChange> insideTheSet;

    if (order.starts == RestoreStarts::insideAFieldsSet)
        insideTheSet = std::make_unique<InsideAParameterChange> (*engine.parameters.getParameter (patchDumpLayout[field].parameterId),
                                                                 [this] { startRestore(); });
    else
        QuorvelAudioProcessorTestAccess::setBetweenDumpCheckAndSet (engine, [this, started = false] (std::size_t f) mutable
        {
            if (f == field && ! std::exchange (started, true))
                startRestore();
        });

    engine.timerCallback();
    applicationEnded.signal();

    if (restoreThread.joinable())
        restoreThread.join();

    QuorvelAudioProcessorTestAccess::setBetweenDumpCheckAndSet (engine, nullptr);
    insideTheSet.reset();

    if (order.rightOnceBothEnded)
        EXPECT_EQ (allParameterValues (engine), allParameterValues (reference)) << "once both ended";

    // A set that lands after the restore's last write, while the restore still runs, is put right at the next tick.
    engine.timerCallback();

    EXPECT_EQ (allParameterValues (engine), allParameterValues (reference));
    EXPECT_FALSE (QuorvelAudioProcessorTestAccess::hasPendingDump (engine));
    EXPECT_TRUE (takeHostMidi (engine).empty());

    // The application stops at the first field after the restore began: no further value of the dump shows.
    EXPECT_EQ (afterTheRestore->getOthers(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P (HostThreadAndMessageThread, RestoreDuringADumpsApplication, testing::Values (
    OverlapOrder { "RestoreRunsWholeBetweenAFieldsCheckAndItsSet", RestoreStarts::betweenAFieldsCheckAndItsSet,
                   RestoreRuns::wholeWhileTheApplicationWaits, true },
    OverlapOrder { "SetLandsOnTheRestoredTreeWhileTheRestoreGoesOn", RestoreStarts::betweenAFieldsCheckAndItsSet,
                   RestoreRuns::untilItsTreeIsInPlaceWhileTheApplicationGoesOn, false },
    OverlapOrder { "SetLandsOnTheRestoredTreeAndTheApplicationEndsFirst", RestoreStarts::betweenAFieldsCheckAndItsSet,
                   RestoreRuns::untilItsTreeIsInPlaceThenWaitsForTheApplicationsEnd, true },
    OverlapOrder { "RestoreBeginsWhileAFieldIsHalfSet", RestoreStarts::insideAFieldsSet,
                   RestoreRuns::untilItsTreeIsInPlaceWhileTheApplicationGoesOn, true },
    OverlapOrder { "HostRestoresOnTheMessageThreadWhileAFieldIsHalfSet", RestoreStarts::insideAFieldsSet,
                   RestoreRuns::onTheMessageThreadInsideTheApplication, true },

    // The state lacks the field's parameter, which the restore resets to its default: the default is what is set again.
    OverlapOrder { "RestoreWithoutTheFieldRunsWholeBetweenItsCheckAndItsSet", RestoreStarts::betweenAFieldsCheckAndItsSet,
                   RestoreRuns::wholeWhileTheApplicationWaits, true, false }),
    [] (const testing::TestParamInfo<OverlapOrder>& info) { return std::string (info.param.name); });

// The other order: the timer ticks, with a reply from before the restore pending, while the restore runs.
TEST (RestoreBeforeADumpsApplication, ATickWhileTheRestoreRunsAppliesNoReplyFromBeforeIt)
{
    ChangedEngine source;
    const auto state = withParameterLast (saveState (source.processor), RestoredTreeInPlace::lastParameter);
    QuorvelAudioProcessor reference, engine;
    restoreState (reference, state);

    EXPECT_TRUE (engine.handlePatchDumpReply (replyOfOddValues()));

    restoreWithATickMeanwhile (engine, state, [] {});
    EXPECT_EQ (allParameterValues (engine), allParameterValues (reference));
    EXPECT_FALSE (QuorvelAudioProcessorTestAccess::hasPendingDump (engine));
}

// The reply that the old input port delivers as the restore closes it is older than the restored state; the answer to the
// restore's own request, through the reopened port, is applied.
TEST_F (SavedStateWithPorts, AReplyTheOldPortDeliversAsItClosesIsDroppedAndTheAnswerToTheRestoreApplied)
{
    const auto block = savedWithSynthesizerPort();
    QuorvelAudioProcessor reference { ports };
    restoreState (reference, withAttribute (block, {}, "midiOutput", "gone-out"));

    QuorvelAudioProcessor processor { ports };
    processor.setMidiOutput (synthesizer.getOutputIdentifier());
    settleRequestsAndAnswers (processor);
    const auto repliesBefore = synthesizer.getNumRepliesSent();

    ASSERT_TRUE (ports.deliverToInputAsItCloses (synthesizer.getInputIdentifier(), replyOfOddValues()));
    restoreState (processor, block);
    EXPECT_FALSE (QuorvelAudioProcessorTestAccess::hasPendingDump (processor));

    processor.timerCallback();
    EXPECT_EQ (allParameterValues (processor), allParameterValues (reference));

    ASSERT_TRUE (synthesizer.waitForRepliesDelivered (repliesBefore + 1, failureGuardMilliseconds));
    processor.timerCallback();

    for (const auto& [id, value] : synthesizer.getControlValues (261))
        EXPECT_EQ (parameterValue (processor, id), (float) value) << id;

    EXPECT_EQ (parameterValue (processor, "master_tune"), parameterValue (reference, "master_tune"));
}

// A reply that the old input port delivers once the restore has moved the generation on, and before the restore closes
// that port, carries the restore's generation: a tick between the two must leave it to the restore, which drops it.
TEST_F (SavedStateWithPorts, AReplyTheOldPortDeliversWhileTheRestoreRunsIsNotAppliedByATickMeanwhile)
{
    const auto state = withParameterLast (withAttribute (savedWithSynthesizerPort(), {}, "midiOutput", "gone-out"),
                                          RestoredTreeInPlace::lastParameter);
    QuorvelAudioProcessor reference { ports };
    restoreState (reference, state);

    QuorvelAudioProcessor processor { ports };
    processor.setMidiOutput (synthesizer.getOutputIdentifier());
    settleRequestsAndAnswers (processor);

    restoreWithATickMeanwhile (processor, state, [this]
    {
        EXPECT_TRUE (ports.deliverToInput (synthesizer.getInputIdentifier(), replyOfOddValues()));
        EXPECT_TRUE (ports.waitUntilInputDelivered (synthesizer.getInputIdentifier(), failureGuardMilliseconds));
    });

    EXPECT_EQ (allParameterValues (processor), allParameterValues (reference));
    EXPECT_FALSE (QuorvelAudioProcessorTestAccess::hasPendingDump (processor));
}

//==============================================================================
namespace
{
/** A host transport that is stopped, and that holds the audio thread inside one block's question for its position. */
class HoldingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! held.exchange (true))
        {
            reached.signal();
            EXPECT_TRUE (mayGoOn.wait (failureGuardMilliseconds));
        }

        return PositionInfo{};
    }

    mutable std::atomic<bool> held { false };
    mutable juce::WaitableEvent reached, mayGoOn;
};

struct HostBlockCase
{
    const char* name;
    bool savedPortOpens;
};

void PrintTo (const HostBlockCase& c, std::ostream* os) { *os << c.name; }

class ReplyInAHostBlock : public SavedStateWithPorts, public testing::WithParamInterface<HostBlockCase> {};
} // namespace

// A host block that began before the restore carries a reply from before it, however late the block stores that reply.
TEST_P (ReplyInAHostBlock, ThatBeganBeforeTheRestoreIsNeverApplied)
{
    const auto block = savedWithSynthesizerPort();
    const auto state = GetParam().savedPortOpens ? block : withAttribute (block, {}, "midiOutput", "gone-out");
    QuorvelAudioProcessor reference { ports };
    restoreState (reference, withAttribute (block, {}, "midiOutput", "gone-out"));

    QuorvelAudioProcessor processor { ports };
    setParameterValue (processor, "seq_enabled", 1.0f);   // the sequencer asks the play head
    HoldingPlayHead playHead;
    processor.setPlayHead (&playHead);

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        midi.addEvent (replyOfOddValues(), 0);
        processor.processBlock (audio, midi);
    });

    ASSERT_TRUE (playHead.reached.wait (failureGuardMilliseconds));
    restoreState (processor, state);

    if (GetParam().savedPortOpens)
    {
        processor.timerCallback();
        ASSERT_TRUE (synthesizer.waitForRepliesDelivered (1, failureGuardMilliseconds));
    }

    playHead.mayGoOn.signal();
    audioThread.join();
    processor.setPlayHead (nullptr);
    processor.timerCallback();

    // With the saved port open, the answer to the restore's request is applied over the restored values.
    if (GetParam().savedPortOpens)
        for (const auto& [id, value] : synthesizer.getControlValues (261))
            setParameterValue (reference, id, (float) value);

    EXPECT_EQ (allParameterValues (processor), allParameterValues (reference));
}

INSTANTIATE_TEST_SUITE_P (AudioThreadAndHostThread, ReplyInAHostBlock, testing::Values (
    HostBlockCase { "SavedPortGone", false },
    HostBlockCase { "SavedPortOpensAndItsAnswerArrivesFirst", true }),
    [] (const testing::TestParamInfo<HostBlockCase>& info) { return std::string (info.param.name); });
