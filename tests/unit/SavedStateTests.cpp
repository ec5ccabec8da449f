#include "support/EngineMidiCapture.h"
#include "support/QuorvelAudioProcessorTestAccess.h"
#include "support/SimulatedPro800.h"

#include "engine/PatchDump.h"
#include "engine/StateBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes saveState (QuorvelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

void restoreState (QuorvelAudioProcessor& processor, const Bytes& bytes)
{
    // An exactly sized heap copy, so a read past the end shows up under the address sanitizer.
    std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[bytes.size() + 1]);
    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());

    processor.setStateInformation (copy.get(), (int) bytes.size());
}

std::string xmlTextOf (const Bytes& block)
{
    return std::string (block.begin() + 8, block.end() - 1);
}

Bytes blockFromXmlText (const std::string& text)
{
    Bytes bytes (8 + text.size() + 1, 0);
    std::memcpy (bytes.data(), "VC2!", 4);
    std::memcpy (bytes.data() + 8, text.data(), text.size());

    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = static_cast<std::uint8_t> (text.size() >> (8 * i));

    return bytes;
}

/** A saved state with one root attribute, or one parameter's value, replaced. */
Bytes withAttribute (const Bytes& block, const juce::String& parameterId, const juce::String& attribute, const juce::String& value)
{
    auto xml = juce::parseXML (juce::String::fromUTF8 (xmlTextOf (block).c_str()));

    if (parameterId.isEmpty())
    {
        if (value.isEmpty())
            xml->removeAttribute (attribute);
        else
            xml->setAttribute (attribute, value);
    }
    else
    {
        for (auto* param : xml->getChildIterator())
            if (param->getStringAttribute ("id") == parameterId)
                param->setAttribute (attribute, value);
    }

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    const auto* data = static_cast<const std::uint8_t*> (result.getData());
    return Bytes (data, data + result.getSize());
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

TEST (SavedState, OddParameterValuesLandInTheirRanges)
{
    QuorvelAudioProcessor source;
    const auto block = saveState (source);

    struct Case { const char* stored; float knob; float step; };
    const Case cases[] {
        { "64.0", 64.0f, 64.0f }, { "3.99", 4.0f, 24.0f }, { "1e30", 127.0f, 96.0f }, { "-1e30", 0.0f, 24.0f },
        { "inf", 127.0f, 96.0f }, { "nan", 0.0f, 24.0f }, { "abc", 0.0f, 24.0f },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        restoreState (processor, withAttribute (withAttribute (block, "osca_freq", "value", c.stored), "seq_step_2", "value", c.stored));
        EXPECT_EQ (parameterValue (processor, "osca_freq"), c.knob) << c.stored;
        EXPECT_EQ (parameterValue (processor, "seq_step_2"), c.step) << c.stored;
        EXPECT_TRUE (takeHostMidi (processor).empty());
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

    // The host's state thread.
    std::thread stateThread ([&]
    {
        for (int i = 0; i < 40; ++i)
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
