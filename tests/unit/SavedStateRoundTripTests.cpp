// Every state the engine saves restores into a fresh engine exactly: whatever a port system names its ports, and whatever a
// restored state carried beside the engine's own settings.
#include "support/EngineMidiCapture.h"
#include "support/StateBytes.h"
#include "support/VirtualMidiPorts.h"

#include "engine/StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
/** Moves every parameter away from its default and sets channel 13. */
void changeEverything (QuorvelAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.37f);

    processor.setMidiChannel (13);
}

juce::String fromUtf16 (std::vector<std::uint16_t> units)
{
    units.push_back (0);
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (units.data())));
}

juce::String fromCharacters (std::u32string characters)
{
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.c_str())));
}

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** Bytes as a port system may hand them over without checking them; JUCE keeps them as they come. A byte from 0x80 to
    0xBF after a whole character reads as a character of its own, which String::length() does not count. */
juce::String fromUncheckedUtf8 (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.c_str()));
}

/** A text of this many characters as JUCE reads them, about half as many as String::length() counts: each "\xc3\xa9\x81"
    reads as 'é' and U+0001, and counts as one. */
juce::String uncheckedUtf8OfCharacters (int characters)
{
    std::string bytes;

    for (int i = 0; i < characters / 2; ++i)
        bytes += "\xc3\xa9\x81";

    return fromUncheckedUtf8 (bytes + std::string ((size_t) (characters % 2), 'x'));
}

struct PortIdentifierCase
{
    std::string name;
    std::function<juce::String()> identifier;
};

std::string caseName (const testing::TestParamInfo<PortIdentifierCase>& info) { return info.param.name; }
void PrintTo (const PortIdentifierCase& c, std::ostream* os) { *os << c.name; }

class PortIdentifier : public testing::TestWithParam<PortIdentifierCase> {};
} // namespace

TEST_P (PortIdentifier, ChosenSavedAndRestoredIntoAFreshEngineIsTheSameStateAgain)
{
    const auto identifier = GetParam().identifier();
    ASSERT_TRUE (identifier.isNotEmpty());

    VirtualMidiPortSystem ports;
    ports.addOutput ("Synth", identifier);

    QuorvelAudioProcessor source { ports };
    changeEverything (source);
    ASSERT_TRUE (source.setMidiOutput (identifier));
    const auto saved = saveState (source);

    QuorvelAudioProcessor restored { ports };
    restoreState (restored, saved);

    EXPECT_TRUE (restored.getMidiOutputIdentifier() == identifier);
    EXPECT_EQ (restored.midiChannel.load(), 13);
    EXPECT_EQ (allParameterValues (restored), allParameterValues (source));
    EXPECT_EQ (ports.getNumTimesOutputOpened (identifier), 2) << "the restore opened the saved port";
    EXPECT_TRUE (saveState (restored) == saved) << "the next save writes the same bytes";
}

INSTANTIATE_TEST_SUITE_P (Table, PortIdentifier, testing::Values (
    PortIdentifierCase { "Ascii",                 [] { return juce::String ("synth-out 1"); } },
    PortIdentifierCase { "XmlSpecialCharacters",  [] { return juce::String ("\"'<>&"); } },
    PortIdentifierCase { "AccentedLetter",        [] { return fromCharacters (U"caf\u00e9"); } },
    PortIdentifierCase { "Emoji",                 [] { return fromCharacters (U"keys \U0001F3B9"); } },
    PortIdentifierCase { "TabLineFeedReturn",     [] { return juce::String ("a\tb\nc\rd"); } },
    PortIdentifierCase { "Delete",                [] { return juce::String ("a\x7f" "b"); } },
    PortIdentifierCase { "NextLine",              [] { return fromCharacters (U"a\u0085b"); } },
    PortIdentifierCase { "LineSeparator",         [] { return fromCharacters (U"a\u2028b"); } },
    PortIdentifierCase { "WindowsDevicePath",     [] { return juce::String ("\\\\?\\SWD#MMDEVAPI#MIDII_5A1B3C9D.P_0000#{6dc23320-ab33-4ce4-80d4-bbb3ebbf2814}"); } },
    PortIdentifierCase { "LongestTheEngineKeeps", [] { return repeated ("x", QuorvelAudioProcessor::maxPortIdentifierLength); } },
    PortIdentifierCase { "LongestTheEngineKeepsOfTheWidestCharacters",
                         [] { return repeated (fromCharacters (U"\U0010FFFF"), QuorvelAudioProcessor::maxPortIdentifierLength); } },
    PortIdentifierCase { "ControlCharacter01",    [] { return fromCharacters (U"a\u0001b"); } },
    PortIdentifierCase { "ControlCharacter1F",    [] { return fromCharacters (U"a\u001fb"); } },
    PortIdentifierCase { "NoncharacterFFFE",      [] { return fromCharacters (U"a\ufffeb"); } },
    PortIdentifierCase { "NoncharacterFFFF",      [] { return fromCharacters (U"a\uffffb"); } },
    PortIdentifierCase { "LoneHighSurrogate",     [] { return fromUtf16 ({ 'a', 0xd83c, 'b' }); } },
    PortIdentifierCase { "LoneLowSurrogate",      [] { return fromUtf16 ({ 'a', 0xdfb9, 'b' }); } },
    // Windows cuts a device's name to 31 UTF-16 units, here inside the pair of a keyboard emoji.
    PortIdentifierCase { "NameOf31UnitsCutInsideASurrogatePair",
                         []
                         {
                             std::vector<std::uint16_t> units;

                             for (const auto c : std::string ("USB MIDI Interface Port 1 2 "))
                                 units.push_back ((std::uint16_t) c);

                             units.resize (30, ' ');
                             units.push_back (0xd83c);
                             return fromUtf16 (units);
                         } },
    // JUCE reads a surrogate followed by any unit from U+DC00 up as one character, here beyond what UTF-8 carries.
    PortIdentifierCase { "UnitsJuceJoinsBeyondTheLastCodePoint", [] { return fromUtf16 ({ 'a', 0xdfff, 0xffff, 'b' }); } },
    PortIdentifierCase { "HighestCharacterAStringHolds", [] { return fromCharacters (U"a" + std::u32string (1, (char32_t) 0x3fffff) + U"b"); } },
    PortIdentifierCase { "BytesOutsideUtf8", [] { return fromUncheckedUtf8 ("synth \xc3\xa9\x81\x82 \xff out"); } },
    PortIdentifierCase { "LongestTheEngineKeepsOfBytesOutsideUtf8",
                         [] { return uncheckedUtf8OfCharacters (QuorvelAudioProcessor::maxPortIdentifierLength); } }),
    caseName);

namespace
{
class PortIdentifierTooLong : public testing::TestWithParam<PortIdentifierCase> {};

/** The identifier as a save writes it into an attribute value. */
std::string writtenAsAValue (const juce::String& identifier)
{
    juce::XmlElement element ("e");
    element.setAttribute ("v", identifier);
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    const auto start = text.find ('"') + 1;
    return text.substr (start, text.rfind ('"') - start);
}
} // namespace

TEST_P (PortIdentifierTooLong, IsNeitherChosenNorRestored)
{
    const auto tooLong = GetParam().identifier();

    VirtualMidiPortSystem ports;
    ports.addOutput ("Synth", "synth-out");
    ports.addOutput ("Long", tooLong);

    QuorvelAudioProcessor engine { ports };
    ASSERT_TRUE (engine.setMidiOutput ("synth-out"));
    engine.setMidiChannel (4);
    const auto before = saveState (engine);

    EXPECT_FALSE (engine.setMidiOutput (tooLong));
    EXPECT_EQ (engine.getMidiOutputIdentifier(), "synth-out");
    EXPECT_TRUE (ports.isOutputOpen ("synth-out"));
    EXPECT_EQ (ports.getNumTimesOutputOpened (tooLong), 0);

    auto text = std::string (before.begin() + 8, before.end() - 1);
    text.replace (text.find ("synth-out"), 9, writtenAsAValue (tooLong));
    restoreState (engine, blockFromXmlText (text));
    EXPECT_EQ (saveState (engine), before) << "the whole state is refused";
}

INSTANTIATE_TEST_SUITE_P (Table, PortIdentifierTooLong, testing::Values (
    PortIdentifierCase { "OneCharacterMore", [] { return repeated ("x", QuorvelAudioProcessor::maxPortIdentifierLength + 1); } },
    // Fewer characters than the engine keeps by String::length(), more as a save writes them.
    PortIdentifierCase { "OneCharacterMoreAsWrittenOfBytesOutsideUtf8",
                         [] { return uncheckedUtf8OfCharacters (QuorvelAudioProcessor::maxPortIdentifierLength + 1); } }),
    caseName);

//==============================================================================
// A state can carry more than the engine's own settings. The engine restores it only where every later save still fits what
// a restore reads, with the engine's settings at their longest: so a state just within that restores, and whatever the
// user then chooses, its saves restore again; one step more is refused whole.
namespace
{
/** The largest count for which the engine restores the state made from it, between `low` (restored) and `high`. */
int largestRestored (const std::function<std::string (int)>& make, int low, int high)
{
    VirtualMidiPortSystem ports;
    QuorvelAudioProcessor engine { ports };

    const auto restores = [&engine, &make] (int count)
    {
        engine.setMidiChannel (3);
        restoreState (engine, blockFromXmlText (make (count)));
        return engine.midiChannel.load() != 3;
    };

    EXPECT_TRUE (restores (low));

    while (low < high)
    {
        const auto middle = low + (high - low + 1) / 2;

        if (restores (middle))
            low = middle;
        else
            high = middle - 1;
    }

    return low;
}
} // namespace

TEST (SavedStateAtTheLimits, AStateIsRestoredOnlyWhereEveryLaterSaveOfItIsRestoredAgain)
{
    // The longest port identifier the engine keeps, of characters a save writes at their longest.
    const auto longestPort = repeated (juce::String::charToString ((juce::juce_wchar) 0x3fffff), QuorvelAudioProcessor::maxPortIdentifierLength);
    VirtualMidiPortSystem ports;
    ports.addOutput ("Synth", "synth-out");
    ports.addOutput ("Long", longestPort);

    QuorvelAudioProcessor source { ports };
    changeEverything (source);
    ASSERT_TRUE (source.setMidiOutput ("synth-out"));
    const auto text = xmlTextOf (saveState (source));
    const auto firstChild = text.find ("<PARAM");
    const auto portStart = text.find (" midiOutput=");
    const auto rootWithoutPortAndChannel = text.substr (0, portStart) + text.substr (text.find ('>', portStart), 1);
    const std::string rootEnd = "</PRO800State>";

    const auto repeatedText = [] (const std::string& part, int count)
    {
        std::string all;

        for (int i = 0; i < count; ++i)
            all += part;

        return all;
    };

    const auto unknownAttributes = [] (int count)
    {
        std::string attributes;

        for (int i = 0; i < count; ++i)
            attributes += " extra" + std::to_string (i) + "=\"1\"";

        return attributes;
    };

    struct Case
    {
        std::string name;
        std::function<std::string (int)> make;
        int expectedLargest;   // where the limits give it exactly; -1 where it is searched for
        int channel;           // restored from it
    };

    // The saved text holds the root, 60 children, 2 + 120 attributes and 6 names.
    const std::vector<Case> cases {
        { "root attributes without port and channel, which a save adds",
          [&] (int count) { return text.substr (0, portStart) + unknownAttributes (count) + text.substr (text.find ('>', portStart)); },
          StateBlockLimits::maxAttributesPerElement - 2, 1 },
        { "unknown children without the parameters' children, which a save adds",
          [&] (int count) { return rootWithoutPortAndChannel + repeatedText ("<Extra/>", count) + rootEnd; },
          StateBlockLimits::maxElements - 1 - 60, 1 },
        { "unknown names without the engine's own, which a save adds",
          [&] (int count)
          {
              std::string children;

              for (int i = 0; i < count; ++i)
                  children += "<N" + std::to_string (i) + "/>";

              return rootWithoutPortAndChannel + children + rootEnd;
          },
          StateBlockLimits::maxDistinctNames - 1 - 5, 1 },
        { "unknown content in characters a save writes as references",
          [&] (int count) { return text.substr (0, firstChild) + "<Extra note=\"" + repeatedText ("\xc3\xa9", count) + "\"/>" + text.substr (firstChild); },
          -1, 13 },
    };

    for (const auto& [name, make, expectedLargest, channel] : cases)
    {
        SCOPED_TRACE (name);
        const auto largest = largestRestored (make, 0, StateBlockLimits::maxTextBytes);

        if (expectedLargest >= 0)
            EXPECT_EQ (largest, expectedLargest);

        QuorvelAudioProcessor restored { ports };
        restoreState (restored, blockFromXmlText (make (largest)));
        ASSERT_EQ (restored.midiChannel.load(), channel);

        // The user then chooses the longest port and moves every value.
        changeEverything (restored);
        restored.setMidiOutput (longestPort);
        const auto savedAgain = saveState (restored);

        QuorvelAudioProcessor fresh { ports };
        restoreState (fresh, savedAgain);
        EXPECT_EQ (allParameterValues (fresh), allParameterValues (restored));
        EXPECT_EQ (fresh.midiChannel.load(), 13);
        EXPECT_TRUE (fresh.getMidiOutputIdentifier() == longestPort);
        EXPECT_EQ (saveState (fresh), savedAgain);

        // One step more is refused whole.
        const auto before = saveState (fresh);
        restoreState (fresh, blockFromXmlText (make (largest + 1)));
        EXPECT_EQ (saveState (fresh), before);
    }
}
