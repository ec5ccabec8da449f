#include "support/EngineMidiCapture.h"

#include "engine/StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>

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

/** An engine moved away from every default, with its own MIDI already taken. */
struct ChangedEngine
{
    ChangedEngine()
    {
        for (int i = 0; i < (int) ccParameterTable.size(); ++i)
            setParameterValue (processor, ccParameterTable[(size_t) i].parameterId, (float) ((i * 37 + 5) % 128));

        processor.selectPreset (2, 61);
        setParameterValue (processor, "seq_enabled", 1.0f);

        for (int step = 1; step <= 16; ++step)
            setParameterValue (processor, "seq_step_" + juce::String (step), (float) (24 + step * 4));

        processor.setMidiChannel (11);
        takeHostMidi (processor);
    }

    QuorvelAudioProcessor processor;
};
} // namespace

TEST (SavedState, BlockHoldsTheTreeAsSingleLineXmlWithPortAndChannel)
{
    ChangedEngine engine;
    const auto block = saveState (engine.processor);

    ASSERT_GT (block.size(), 9u);
    EXPECT_EQ (std::string (block.begin(), block.begin() + 4), "VC2!");
    const auto length = (std::uint32_t) block[4] | ((std::uint32_t) block[5] << 8) | ((std::uint32_t) block[6] << 16)
                      | ((std::uint32_t) block[7] << 24);
    EXPECT_EQ (length, block.size() - 9);
    EXPECT_EQ (block.back(), 0);

    const auto text = xmlTextOf (block);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State midiOutput=\"\" midiChannel=\"11\">", 0), 0u)
        << text;
    EXPECT_NE (text.find ("<PARAM id=\"osca_freq\" value=\"79.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"preset_program\" value=\"61.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"seq_step_16\" value=\"88.0\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.substr (text.size() - 14), "</PRO800State>");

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

TEST (SavedState, MalformedBlocksAreIgnoredWhole)
{
    ChangedEngine engine;
    const auto good = saveState (engine.processor);
    const auto text = xmlTextOf (good);

    QuorvelAudioProcessor defaults;
    const auto defaultBlock = saveState (defaults);

    auto withLength = [&] (std::uint32_t length)
    {
        auto b = defaultBlock;
        for (int i = 0; i < 4; ++i)
            b[(size_t) (4 + i)] = static_cast<std::uint8_t> (length >> (8 * i));
        return b;
    };
    auto firstBytes = [&] (const Bytes& b, size_t count) { return Bytes (b.begin(), b.begin() + (long) count); };
    auto otherRoot = xmlTextOf (defaultBlock);
    otherRoot.replace (otherRoot.find ("PRO800State"), 11, "OtherState_");
    otherRoot.replace (otherRoot.rfind ("PRO800State"), 11, "OtherState_");

    struct Case { const char* what; Bytes bytes; };
    const Case cases[] {
        { "empty",                      {} },
        { "eight bytes",                firstBytes (defaultBlock, 8) },
        { "three bytes",                firstBytes (defaultBlock, 3) },
        { "other magic",                [&] { auto b = defaultBlock; b[3] = '?'; return b; }() },
        { "length zero",                withLength (0) },
        { "negative length",            withLength (0x80000010u) },
        { "truncated in the middle",    firstBytes (defaultBlock, defaultBlock.size() / 2) },
        { "truncated in the root tag",  firstBytes (defaultBlock, 70) },
        { "truncated in the end tag",   firstBytes (defaultBlock, defaultBlock.size() - 5) },
        { "text that is not XML",       blockFromXmlText ("PRO800State midiChannel=3") },
        { "other root type",            blockFromXmlText (otherRoot) },
    };

    for (const auto& c : cases)
    {
        EXPECT_NO_THROW (restoreState (engine.processor, c.bytes)) << c.what;
        EXPECT_EQ (saveState (engine.processor), good) << c.what;
        EXPECT_EQ (engine.processor.midiChannel.load(), 11) << c.what;
        EXPECT_TRUE (takeHostMidi (engine.processor).empty()) << c.what;
    }

    engine.processor.setStateInformation (nullptr, 0);
    engine.processor.setStateInformation (nullptr, 1000);
    EXPECT_EQ (saveState (engine.processor), good);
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
