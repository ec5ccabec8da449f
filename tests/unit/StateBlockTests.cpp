#include "engine/StateBlock.h"
#include "support/EngineMidiCapture.h"
#include "support/SavedStateComparison.h"
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const juce::Identifier rootType { "PRO800State" };

juce::ValueTree sampleState()
{
    juce::ValueTree state (rootType);
    state.setProperty ("midiOutput", "port <&> \"7\"", nullptr);
    state.setProperty ("midiChannel", 16, nullptr);

    for (const auto& [id, value] : { std::pair { "osca_freq", 100.0 }, std::pair { "seq_step_1", 48.0 } })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        state.appendChild (param, nullptr);
    }

    return state;
}

Bytes blockBytes (const juce::ValueTree& state)
{
    juce::MemoryBlock block;
    writeStateBlock (state, block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes savedSample() { return blockBytes (sampleState()); }

void putLength (Bytes& bytes, std::uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = static_cast<std::uint8_t> (length >> (8 * i));
}

Bytes blockWithText (const std::string& text)
{
    Bytes bytes (8 + text.size() + 1, 0);
    std::memcpy (bytes.data(), "VC2!", 4);
    std::memcpy (bytes.data() + 8, text.data(), text.size());
    putLength (bytes, (std::uint32_t) text.size());
    return bytes;
}

/** The block without its terminating zero, its length field promising more than it holds. */
Bytes promisingMore (Bytes block)
{
    block.pop_back();
    putLength (block, 100000);
    return block;
}

/** An exactly sized heap copy, so that a read past the end shows up under the address sanitizer. */
std::unique_ptr<std::uint8_t[]> exactCopy (const Bytes& bytes)
{
    std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);

    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());

    return copy;
}

juce::ValueTree read (const Bytes& bytes, StateBlockSize* sizeAsWritten = nullptr)
{
    return readStateBlock (exactCopy (bytes).get(), (int) bytes.size(), rootType, sizeAsWritten);
}

/** The bytes of text JUCE's writer writes for the tree JUCE's own parser reads from a text. */
int writtenTextBytes (const std::string& text)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    return xml == nullptr ? -1 : (int) blockBytes (juce::ValueTree::fromXml (*xml)).size() - 9;
}

void restore (QuorvelAudioProcessor& engine, const Bytes& bytes)
{
    engine.setStateInformation (exactCopy (bytes).get(), (int) bytes.size());
}

Bytes saved (QuorvelAudioProcessor& engine)
{
    juce::MemoryBlock block;
    engine.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

/** A state with port "port", channel 5 and osca_freq at 77, with text placed before its root, inside it and after it. */
std::string stateText (const std::string& inside = {}, const std::string& before = {}, const std::string& after = {})
{
    return before + "<PRO800State midiOutput=\"port\" midiChannel=\"5\">" + inside
         + "<PARAM id=\"osca_freq\" value=\"77.0\"/></PRO800State>" + after;
}

/** The state of stateText with the root's first attribute replaced by the given one. */
std::string stateWithOutput (const std::string& midiOutputAttribute)
{
    return "<PRO800State " + midiOutputAttribute + " midiChannel=\"5\"><PARAM id=\"osca_freq\" value=\"77.0\"/></PRO800State>";
}

/** The state of stateText with `levels` elements nested one in the other beside its parameter: the innermost lies at
    depth levels + 1. */
std::string nestedState (int levels)
{
    std::string nest;

    for (int i = 0; i < levels; ++i)
        nest += "<Extra a=\"1\">";

    for (int i = 0; i < levels; ++i)
        nest += "</Extra>";

    return stateText (nest);
}

/** `count` attributes named from `prefix`, each with a number after it, in elements of as many as one may hold. */
std::string elementsWithAttributes (int count, const std::string& prefix)
{
    std::string elements;

    for (int i = 0; i < count;)
    {
        elements += "<E";

        for (int onThisElement = 0; onThisElement < StateBlockLimits::maxAttributesPerElement && i < count; ++onThisElement, ++i)
            elements += " " + prefix + std::to_string (i) + "=\"1\"";

        elements += "/>";
    }

    return elements;
}

/** A state that holds the engine's own settings as long as a save may write them: the longest port identifier, of the
    widest characters, channel 16, and a child for every parameter with a value of 32 characters, as long as a number a
    save writes. A save of it adds nothing, so a state built on it meets the limits exactly where a save would. It holds 61
    elements, 122 attributes and 6 names. */
std::string fullStateText (const std::string& rootAttributes = {}, const std::string& inside = {})
{
    std::string text = "<PRO800State midiOutput=\"";

    for (int i = 0; i < QuorvelAudioProcessor::maxPortIdentifierLength; ++i)
        text += "&#4194303;";

    text += "\" midiChannel=\"16\"" + rootAttributes + ">" + inside;

    const QuorvelAudioProcessor engine;

    for (const auto* parameter : engine.getParameters())
        text += "<PARAM id=\"" + dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter)->paramID.toStdString()
              + "\" value=\"12." + std::string (29, '0') + "\"/>";

    return text + "</PRO800State>";
}

constexpr int fullStateElements = 61, fullStateAttributes = 122, fullStateNames = 6;

juce::String fullStatePort()
{
    return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x3fffff), QuorvelAudioProcessor::maxPortIdentifierLength);
}

// Texts at one of the limits, or one step beyond. The text read is limited as it stands; the text a save writes of it in
// TextASaveWrites below.
std::string stateAtTheTextLimit (int beyond)
{
    const auto size = (int) fullStateText().size() + (int) std::strlen ("<!---->");
    return fullStateText ({}, "<!--" + std::string ((size_t) (StateBlockLimits::maxTextBytes - size + beyond), 'x') + "-->");
}

std::string stateAtTheElementLimit (int beyond)
{
    std::string elements;

    for (int i = 0; i < StateBlockLimits::maxElements - fullStateElements + beyond; ++i)
        elements += "<E/>";

    return fullStateText ({}, elements);
}

std::string stateAtTheLimitOfAttributesOnOneElement (int beyond)
{
    std::string element = "<E";

    for (int i = 0; i < StateBlockLimits::maxAttributesPerElement + beyond; ++i)
        element += " a" + std::to_string (i) + "=\"1\"";

    return fullStateText ({}, element + "/>");
}

std::string stateAtTheAttributeLimit (int beyond)
{
    std::string elements;

    for (int left = StateBlockLimits::maxAttributes - fullStateAttributes + beyond; left > 0; left -= StateBlockLimits::maxAttributesPerElement)
        elements += elementsWithAttributes (std::min (left, StateBlockLimits::maxAttributesPerElement), "a");

    return fullStateText ({}, elements);
}

std::string stateAtTheNameLimit (int beyond)
{
    return fullStateText ({}, elementsWithAttributes (StateBlockLimits::maxDistinctNames - fullStateNames - 1 + beyond, "n"));
}

std::string stateWithANameOfLength (int bytes)
{
    return stateText ("<E " + std::string ((size_t) bytes, 'n') + "=\"1\"/><" + std::string ((size_t) bytes, 'e') + "/>");
}

struct BlockCase
{
    std::string name;
    std::function<Bytes()> block;

    // What an engine restores from an accepted block.
    int channel = 5;
    juce::String midiOutput = "port";
    float oscaFreq = 77.0f;
};

template <typename Case>
std::string caseName (const testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }

Bytes withLength (std::uint32_t length)           { auto b = savedSample(); putLength (b, length); return b; }
Bytes withByte (size_t index, std::uint8_t value) { auto b = savedSample(); b[index] = value; return b; }
Bytes firstBytes (size_t count)                   { auto b = savedSample(); b.resize (count); return b; }
Bytes firstBytesBeforeTheEnd (size_t count)       { auto b = savedSample(); b.resize (b.size() - count); return b; }

std::function<Bytes()> text (std::string xml) { return [xml] { return blockWithText (xml); }; }

// Made when the case runs: a state at the limits needs the engine's parameters.
std::function<Bytes()> limitText (std::string (*make) (int), int beyond) { return [make, beyond] { return blockWithText (make (beyond)); }; }

//==============================================================================
std::vector<BlockCase> refusedBlocks()
{
    std::vector<BlockCase> cases {
        // The header
        { "Empty",                         [] { return Bytes(); } },
        { "ShorterThanTheHeader",          [] { return firstBytes (5); } },
        { "HeaderOnly",                    [] { return firstBytes (8); } },
        { "OtherMagic",                    [] { return withByte (0, 'W'); } },
        { "MagicInOtherCase",              [] { return withByte (1, 'c'); } },
        { "LengthZero",                    [] { return withLength (0); } },
        { "NegativeLength",                [] { return withLength (0x80000010u); } },
        { "LengthMinusOne",                [] { return withLength (0xffffffffu); } },
        { "LengthZeroBeforeAText",         [] { return Bytes { 'V', 'C', '2', '!', 0, 0, 0, 0, '<' }; } },

        // Cut off before the root closes: the parser would return what it has.
        { "CutInTheMiddle",                [] { return firstBytes (savedSample().size() / 2); } },
        { "CutInTheRootsStartTag",         [] { return firstBytes (70); } },
        { "CutInTheEndTag",                [] { return firstBytesBeforeTheEnd (3); } },
        { "LengthCuttingTheEndTag",        [] { return withLength ((std::uint32_t) savedSample().size() - 9 - 5); } },
        { "ZeroInsideTheText",             [] { return withByte (savedSample().size() / 2, 0); } },
        { "UnclosedRoot",                  text ("<PRO800State midiChannel=\"3\">") },
        { "RootStartTagCutAfterAnAttribute", [] { return promisingMore (blockWithText ("<PRO800State midiChannel=\"3\"")); } },
        { "RootStartTagCutAfterEquals",    [] { return promisingMore (blockWithText ("<PRO800State midiChannel=\"3\" midiOutput=")); } },
        { "ChildsEndTagCut",               text ("<PRO800State><Extra><PARAM id=\"osca_freq\" value=\"1\"/></Ext") },
        { "CommentNeverClosedInTheRoot",   text ("<PRO800State midiChannel=\"3\"><!-- </PRO800State>") },
        { "CutInsideAGap",                 text ("< <!--PRO800State") },

        // Not the engine's XML
        { "TextThatIsNotXml",              text ("this is not xml at all") },
        { "AnotherRootType",               text ("<OtherState midiChannel=\"3\"/>") },
        { "RootTypeInOtherCase",           text ("<pro800state midiChannel=\"3\"/>") },
        { "NestedRoot",                    text ("<Wrapper><PRO800State/></Wrapper>") },
        { "SavedStateOfAnotherPlugIn",     []
                                           {
                                               juce::ValueTree other ("OtherPlugin");
                                               other.copyPropertiesAndChildrenFrom (sampleState(), nullptr);
                                               return blockBytes (other);
                                           } },
        { "UnquotedAttributeValue",        text ("<PRO800State midiChannel=3><PARAM id=\"osca_freq\" value=\"1\"/></PRO800State>") },

        // Not XML, though the parser reads something from it
        { "GapAfterTheLessThanSign",       text ("< PRO800State midiOutput=\"port\" midiChannel=\"5\"/>") },
        { "CommentInsideAStartTag",        text ("<PRO800State <!-- c --> midiOutput=\"port\" midiChannel=\"5\"/>") },
        { "InstructionInsideAStartTag",    text ("<PRO800State midiOutput=\"port\" <?x?> midiChannel=\"5\"/>") },
        { "AttributesWithoutAGap",         text (stateWithOutput ("midiOutput=\"port\"x=\"1\"")) },
        { "AttributeNameStartingWithADigit", text (stateWithOutput ("midiOutput=\"port\" 1x=\"1\"")) },
        { "ElementNameStartingWithADigit", text (stateText ("<1x/>")) },
        { "EndTagNamingAnotherElement",    text ("<PRO800State midiOutput=\"port\" midiChannel=\"5\"><PARAM id=\"osca_freq\" value=\"77.0\"></Other></PRO800State>") },
        { "EndTagNamingALongerName",       text ("<PRO800State midiOutput=\"port\" midiChannel=\"5\"><PARAM id=\"osca_freq\" value=\"77.0\"></PARAMx></PRO800State>") },
        { "TextInTheEndTag",               text (stateText().substr (0, stateText().size() - 1) + " x>") },
        { "LessThanInAnAttributeValue",    text (stateWithOutput ("midiOutput=\"a<b\"")) },
        { "CdataEndInText",                text (stateText ("]]>")) },
        { "DoubleHyphenInAComment",        text (stateText ("<!-- a -- b -->")) },
        { "CommentEndingInAHyphen",        text (stateText ({}, "<!-- a --->")) },
        { "InstructionWithoutATarget",     text (stateText ("<? x?>")) },
        { "ControlCharacterInAValue",      text (stateWithOutput ("midiOutput=\"a\x01\"")) },
        { "FormFeedBetweenAttributes",     text (stateWithOutput ("midiOutput=\"port\"\f")) },
        { "NoncharacterInText",            text (stateText ("\xef\xbf\xbf")) },

        // Declarations that XML refuses, or that name an encoding other than the UTF-8 the parser reads
        { "DeclarationAfterWhitespace",    text (stateText ({}, "\n <?xml version=\"1.0\"?>")) },
        { "DeclarationInsideTheRoot",      text (stateText ("<?xml version=\"1.0\"?>")) },
        { "DeclarationInCapitals",         text (stateText ({}, "<?XML version=\"1.0\"?>")) },
        { "DeclarationWithoutVersion",     text (stateText ({}, "<?xml encoding=\"UTF-8\"?>")) },
        { "DeclarationOfAnotherEncoding",  text ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + stateWithOutput ("midiOutput=\"\xc3\xa9\"")) },

        // A document type: the parser ignores the defaults it gives attributes.
        { "DocumentType",                  text (stateText ({}, "<!DOCTYPE PRO800State>\n")) },
        { "DocumentTypeGivingADefault",    text ("<!DOCTYPE PRO800State [<!ATTLIST PRO800State midiChannel CDATA \"9\">]>"
                                                 "<PRO800State midiOutput=\"port\"><PARAM id=\"osca_freq\" value=\"77.0\"/></PRO800State>") },

        // Raw tabs and line ends in attribute values, which XML reads as spaces
        { "TabInAnAttributeValue",         text (stateWithOutput ("midiOutput=\"a\tb\"")) },
        { "LineFeedInAnAttributeValue",    text (stateWithOutput ("midiOutput=\"a\nb\"")) },
        { "CarriageReturnInAnAttributeValue", text (stateWithOutput ("midiOutput=\"a\r\nb\"")) },

        // Attributes given twice restore one value and save another.
        { "RootAttributeGivenTwice",       text ("<PRO800State midiChannel=\"3\" midiChannel=\"4\"/>") },
        { "ChildAttributeGivenTwice",      text ("<PRO800State><PARAM id=\"x\" value=\"1\" value=\"2\"/></PRO800State>") },
        { "BinaryAndTextAttributeNamingOneProperty", text (stateWithOutput ("midiOutput=\"port\" base64:x=\"1.AE\" x=\"1\"")) },
        { "AttributeGivenTwiceAsTextThenAsBinary", text (stateWithOutput ("midiOutput=\"port\" base64:a=\"keep me\" base64:a=\"1.AB\"")) },
        { "AttributeGivenTwiceAsBinaryThenAsText", text (stateWithOutput ("midiOutput=\"port\" base64:a=\"1.AB\" base64:a=\"keep me\"")) },

        // Binary values whose size the tree would trust: it throws on a negative one and allocates a large one.
        { "BinaryValueOfNegativeSize",     text (stateWithOutput ("midiOutput=\"port\" base64:x=\"-1.\"")) },
        { "BinaryValueOfLargeSize",        text (stateWithOutput ("midiOutput=\"port\" base64:x=\"100000000.\"")) },
        { "BinaryValueShorterThanItsSize", text (stateWithOutput ("midiOutput=\"port\" base64:x=\"4.AA\"")) },

        // References the parser reads past the text's end, expands wrongly or parses as elements
        { "HexadecimalReferenceCutByTheEnd", text ("<PRO800State>&#x") },
        { "DecimalReferenceCutByTheEnd",   text ("<PRO800State midiChannel=\"3\">&#12") },
        { "AmpersandWithoutSemicolon",     text ("<PRO800State midiOutput=\"a & b\"/>") },
        { "UndefinedReferenceHoldingLess", text ("<PRO800State>&<a>&#x;</PRO800State>") },
        { "UndefinedNamedReference",       text (stateWithOutput ("midiOutput=\"&port;\"")) },
        { "ReferenceWithoutDigits",        text (stateWithOutput ("midiOutput=\"&#;\"")) },
        { "DecimalReferenceOf13Digits",    text (stateWithOutput ("midiOutput=\"&#0000000000065;\"")) },
        { "HexadecimalReferenceOf9Digits", text (stateWithOutput ("midiOutput=\"&#x000000041;\"")) },
        { "NamedReferenceInOtherCase",     text (stateWithOutput ("midiOutput=\"&AMP;\"")) },
        { "HexadecimalReferenceWithCapitalX", text (stateWithOutput ("midiOutput=\"&#X41;\"")) },

        // Numeric references beyond what a string holds: the parser cuts the value to 32 bits and drops a zero.
        { "ReferenceCutTo32Bits",          text ("<PRO800State midiOutput=\"port\" midiChannel=\"&#4294967349;\"/>") },
        { "ReferenceToCharacterZero",      text ("<PRO800State midiOutput=\"port\" midiChannel=\"1&#0;2\"/>") },
        { "ReferenceBeyondWhatAStringHolds", text (stateWithOutput ("midiOutput=\"&#4194304;\"")) },

        // Processing instructions inside an element followed by text: the parser never returns.
        { "InstructionBeforeText",         text ("<PRO800State><?x?>M</PRO800State>") },
        { "DeclarationAfterAChildBeforeText", text ("<PRO800State midiChannel=\"3\"><PARAM id=\"x\" value=\"1\"/><?xml version=\"1.0\"?>text</PRO800State>") },
        { "EmptyInstructionBeforeText",    text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State><?\?>M</PRO800State>") },
        { "InstructionAfterTextBeforeText", text ("<PRO800State> a <?x?> b</PRO800State>") },

        // Nesting deep enough to exhaust the parser's stack
        { "NestedOneLevelTooDeep",         text (nestedState (StateBlockLimits::maxDepth)) },
        { "NestedToDepth200001",           text (nestedState (200000)) },

        // One step beyond what a state may hold
        { "OneByteMoreTextThanAllowed",    limitText (stateAtTheTextLimit, 1) },
        { "OneElementMoreThanAllowed",     limitText (stateAtTheElementLimit, 1) },
        { "OneAttributeMoreOnAnElementThanAllowed", limitText (stateAtTheLimitOfAttributesOnOneElement, 1) },
        { "OneAttributeMoreThanAllowed",   limitText (stateAtTheAttributeLimit, 1) },
        { "OneNameMoreThanAllowed",        limitText (stateAtTheNameLimit, 1) },
        { "NameOneByteLongerThanAllowed",  text (stateWithANameOfLength (StateBlockLimits::maxNameBytes + 1)) },

        // Text that is not UTF-8, or bytes that only look like it: an overlong form, an encoded UTF-16 surrogate, a code
        // point beyond U+10FFFF.
        { "BytesThatAreNotUtf8",           text ("<PRO800State midiOutput=\"\xff\xfe\"/>") },
        { "OverlongForm",                  text ("<PRO800State><PAR\xc1\xb2 id=\"x\"/></PRO800State>") },
        { "OverlongThreeByteForm",         text ("<PRO800State midiOutput=\"\xe0\x81\xb2\"/>") },
        { "EncodedSurrogate",              text ("<PRO800State midiOutput=\"\xed\xa0\x80\"/>") },
        { "BeyondTheLastCodePoint",        text ("<PRO800State midiOutput=\"\xf4\x90\x80\x80\"/>") },
    };

    // A multi-byte UTF-8 sequence cut off by the end of the block, inside or after the root element.
    for (const auto& [place, xml] : { std::pair { "InTheRoot", "<PRO800State midiOutput=\"x" },
                                      std::pair { "AfterTheRoot", "<PRO800State midiOutput=\"x\"/> " } })
    {
        for (const std::uint8_t lead : { 0xc3, 0xe2, 0xf0, 0xf4 })
        {
            const std::string name = "Utf8SequenceCut" + std::string (place) + "AfterLeadByte"
                                   + juce::String::toHexString ((int) lead).toUpperCase().toStdString();
            cases.push_back ({ name, [xml = std::string (xml), lead]
                               {
                                   auto cut = promisingMore (blockWithText (xml + " "));
                                   cut.back() = lead;
                                   return cut;
                               } });
        }
    }

    return cases;
}

std::vector<BlockCase> acceptedBlocks()
{
    return {
        { "WrittenBySaving",               savedSample, 16, "port <&> \"7\"", 100.0f },
        { "LengthBeyondTheBlock",          [] { return promisingMore (blockWithText (stateText())); } },
        { "Declaration",                   text (stateText ({}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ")) },
        { "DeclarationInSingleQuotes",     text (stateText ({}, "<?xml version='1.0' encoding='utf-8' ?>\n")) },
        { "DeclarationWithoutEncoding",    text (stateText ({}, "<?xml version=\"1.0\"?>")) },
        { "WhitespaceAfterTheRoot",        text (stateText ({}, {}, " \r\n\t ")) },
        { "CommentAfterTheRoot",           text (stateText ({}, {}, "<!-- saved by hand -->")) },
        { "CommentInsideTheRoot",          text (stateText ("<!-- the oscillators -->")) },
        { "CommentsHoldingAmpersandAndInstruction",
                                           text (stateText ("<!-- a & b <? c -->", "<!-- &x; <?-->", "<!-- & <? -->")) },
        { "TextAfterTheRootIsNotRead",     text (stateText ({}, {}, "&undefined; <?x?>M <!--")) },
        { "CdataInsideTheRoot",            text (stateText ("<![CDATA[<PARAM id=\"osca_freq\" value=\"1\"/> & <?]]>")) },
        { "SpaceInTheEndTag",              text (stateText().substr (0, stateText().size() - 1) + " >") },
        { "InstructionBeforeAnElement",    text (stateText ("<?x y?>")) },
        { "GapInTheStartTag",              text ("<PRO800State\r\n midiOutput = 'port'\tmidiChannel=\"5\" ><PARAM id=\"osca_freq\" value=\"77.0\" /></PRO800State>") },
        { "ReferencesASaveWrites",         text (stateWithOutput ("midiOutput=\"&amp;&lt;&gt;&quot;&apos;&#9;&#x41;&#233;\"")), 5,
                                           juce::String (juce::CharPointer_UTF8 ("&<>\"'\tA\xc3\xa9")) },
        { "ReferencesToEveryKindOfCharacter", text (stateWithOutput ("midiOutput=\"&#xA;&#13;&#x7F;&#x85;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;\"")), 5,
                                           juce::String (juce::CharPointer_UTF8 ("\n\r\x7f\xc2\x85\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf")) },
        { "BinaryValueAsSaved",            text (stateWithOutput ("midiOutput=\"port\" base64:x=\"" + juce::MemoryBlock ("\x01\xff\x80", 3).toBase64Encoding().toStdString() + "\"")) },
        { "AttributeCalledBase64WithoutBinary", text (stateWithOutput ("midiOutput=\"port\" base64:x=\"QQ==\" x=\"1\"")) },
        { "NamesAsXmlAllows",              text (stateText ("<_a:b-c.d9 e_:f.g-1=\"1\"/>")) },
        { "InstructionsAndCommentsXmlAllows", text (stateText ("<?x-y z?><?xmlx?><!---->", "<?xml-stylesheet href=\"s\"?>")) },
        { "NumericReferencesWithLeadingZeros", text (stateWithOutput ("midiOutput=\"&#000000000065;&#x00000042;\"")), 5, "AB" },
        { "Utf8Text",                      text (stateWithOutput ("midiOutput=\"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf\"")), 5,
                                           juce::String (juce::CharPointer_UTF8 ("\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf")) },
        { "NestedAsDeepAsAllowed",         text (nestedState (StateBlockLimits::maxDepth - 1)) },
        { "AsMuchTextAsAllowed",           limitText (stateAtTheTextLimit, 0), 16, fullStatePort(), 12.0f },
        { "AsManyElementsAsAllowed",       limitText (stateAtTheElementLimit, 0), 16, fullStatePort(), 12.0f },
        { "AsManyAttributesOnAnElementAsAllowed", limitText (stateAtTheLimitOfAttributesOnOneElement, 0), 16, fullStatePort(), 12.0f },
        { "AsManyAttributesAsAllowed",     limitText (stateAtTheAttributeLimit, 0), 16, fullStatePort(), 12.0f },
        { "AsManyNamesAsAllowed",          limitText (stateAtTheNameLimit, 0), 16, fullStatePort(), 12.0f },
        { "NamesAsLongAsAllowed",          text (stateWithANameOfLength (StateBlockLimits::maxNameBytes)) },
    };
}

//==============================================================================
/** An engine moved away from its defaults, with a port open, that a refused block must leave exactly as it is. */
class RefusedStateBlock : public testing::TestWithParam<BlockCase>
{
protected:
    RefusedStateBlock()
    {
        ports.addOutput ("Synth", "synth-out");
        engine.setMidiOutput ("synth-out");
        engine.setMidiChannel (11);
        setParameterValue (engine, "osca_freq", 42.0f);
        setParameterValue (engine, "seq_step_3", 60.0f);
        takeHostMidi (engine);
    }

    VirtualMidiPortSystem ports;
    QuorvelAudioProcessor engine { ports };
};

class AcceptedStateBlock : public testing::TestWithParam<BlockCase> {};
} // namespace

TEST_P (RefusedStateBlock, IsRefusedWholeAndChangesNothing)
{
    const auto bytes = GetParam().block();
    EXPECT_FALSE (read (bytes).isValid());

    const auto before = saved (engine);
    restore (engine, bytes);

    EXPECT_EQ (saved (engine), before);
    EXPECT_EQ (engine.midiChannel.load(), 11);
    EXPECT_TRUE (ports.isOutputOpen ("synth-out"));
    EXPECT_EQ (ports.getNumTimesOutputOpened ("synth-out"), 1);
    EXPECT_TRUE (takeHostMidi (engine).empty());
}

INSTANTIATE_TEST_SUITE_P (Table, RefusedStateBlock, testing::ValuesIn (refusedBlocks()), caseName<BlockCase>);

TEST_P (AcceptedStateBlock, RestoresItsValuesAndComesBackWholeFromTheNextSave)
{
    const auto& accepted = GetParam();
    const auto tree = read (accepted.block());
    ASSERT_TRUE (tree.isValid());

    VirtualMidiPortSystem ports;
    QuorvelAudioProcessor engine { ports };
    restore (engine, accepted.block());

    EXPECT_EQ (engine.midiChannel.load(), accepted.channel);
    EXPECT_EQ (engine.getMidiOutputIdentifier(), accepted.midiOutput);
    EXPECT_EQ (parameterValue (engine, "osca_freq"), accepted.oscaFreq);
    EXPECT_TRUE (takeHostMidi (engine).empty());

    EXPECT_EQ (savedstate::differenceFromTheRestoredState (tree, read (saved (engine)), engine), "");

    // Counted as JUCE's writer writes the tree that JUCE's own parser reads from the text.
    const auto block = accepted.block();
    const auto promised = (size_t) block[4] | ((size_t) block[5] << 8) | ((size_t) block[6] << 16) | ((size_t) block[7] << 24);
    const auto text = std::string (block.begin() + 8, block.begin() + 8 + (std::ptrdiff_t) std::min (promised, block.size() - 8));
    StateBlockSize size;
    read (block, &size);
    EXPECT_EQ (size.textBytes, writtenTextBytes (text.c_str()));
}

INSTANTIATE_TEST_SUITE_P (Table, AcceptedStateBlock, testing::ValuesIn (acceptedBlocks()), caseName<BlockCase>);

//==============================================================================
/** A character that XML does not have but a string can hold, as a port system may hand one over. */
struct CharacterOutsideXml
{
    std::string name;
    juce::juce_wchar character;
};

void PrintTo (const CharacterOutsideXml& c, std::ostream* os) { *os << c.name; }

class CharacterOutsideXmlInAValue : public testing::TestWithParam<CharacterOutsideXml> {};

// JUCE's writer writes such a character as a decimal reference that its parser reads back as the character, so that form
// restores. Every other form is one that no save writes and that XML refuses.
TEST_P (CharacterOutsideXmlInAValue, RestoresFromTheReferenceASaveWritesAndFromNoOtherForm)
{
    const auto character = GetParam().character;
    const auto identifier = "a" + juce::String::charToString (character) + "b";
    const auto withOutput = [] (const std::string& value) { return blockWithText (stateWithOutput ("midiOutput=\"a" + value + "b\"")); };

    auto state = sampleState();
    state.setProperty ("midiOutput", identifier, nullptr);
    const auto saved = blockBytes (state);
    const auto written = "&#" + std::to_string (character) + ";";
    ASSERT_NE (std::string (saved.begin(), saved.end()).find (written), std::string::npos) << "the writer's form is " << written;

    const auto restored = read (withOutput (written));
    ASSERT_TRUE (restored.isValid());
    EXPECT_EQ (restored["midiOutput"].toString(), identifier);
    EXPECT_TRUE (read (saved).isEquivalentTo (state));

    EXPECT_FALSE (read (withOutput ("&#x" + juce::String::toHexString ((int) character).toStdString() + ";")).isValid());
    EXPECT_FALSE (read (withOutput ("&#0" + std::to_string (character) + ";")).isValid());

    // Raw, where well-formed UTF-8 can carry it.
    if (character < 0xd800 || (character > 0xdfff && character <= 0x10ffff))
        EXPECT_FALSE (read (withOutput (juce::String::charToString (character).toStdString())).isValid());
}

INSTANTIATE_TEST_SUITE_P (Table, CharacterOutsideXmlInAValue, testing::Values (
    CharacterOutsideXml { "U0001", 0x1 },
    CharacterOutsideXml { "U0008", 0x8 },
    CharacterOutsideXml { "U000B", 0xb },
    CharacterOutsideXml { "U001F", 0x1f },
    CharacterOutsideXml { "HighSurrogateD800", 0xd800 },
    CharacterOutsideXml { "LowSurrogateDFFF", 0xdfff },
    CharacterOutsideXml { "NoncharacterFFFE", 0xfffe },
    CharacterOutsideXml { "NoncharacterFFFF", 0xffff },
    CharacterOutsideXml { "BeyondTheLastCodePoint110000", 0x110000 },
    CharacterOutsideXml { "HighestAStringHolds3FFFFF", 0x3fffff }), caseName<CharacterOutsideXml>);

TEST (StateBlock, NoBytesAtAllAreRefused)
{
    EXPECT_FALSE (readStateBlock (nullptr, 100, rootType).isValid());

    QuorvelAudioProcessor engine;
    const auto before = saved (engine);
    engine.setStateInformation (nullptr, 0);
    engine.setStateInformation (nullptr, 1000);
    EXPECT_EQ (saved (engine), before);
}

//==============================================================================
TEST (StateBlock, WritesMagicLengthSingleLineXmlAndATerminatingZero)
{
    const auto bytes = savedSample();
    ASSERT_GT (bytes.size(), 9u);

    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VC2!");

    const auto length = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8)
                      | ((std::uint32_t) bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, bytes.size() - 9);
    EXPECT_EQ (bytes.back(), 0);

    const std::string text (bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PRO800State ", 0), 0u) << text;
    EXPECT_NE (text.find ("midiOutput=\"port &lt;&amp;&gt; &quot;7&quot;\" midiChannel=\"16\""), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"osca_freq\" value=\"100.0\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.substr (text.size() - std::strlen ("</PRO800State>")), "</PRO800State>");

    juce::MemoryBlock reused;
    reused.setSize (5000);
    reused.fillWith (0x55);
    writeStateBlock (sampleState(), reused);
    EXPECT_EQ (reused.getSize(), bytes.size()) << "the destination is replaced, not appended to";
}

TEST (StateBlock, ReadsBackWhatItWrote)
{
    const auto restored = read (savedSample());
    ASSERT_TRUE (restored.isValid());
    EXPECT_TRUE (restored.isEquivalentTo (sampleState()));
    EXPECT_EQ (restored["midiOutput"].toString(), "port <&> \"7\"");
}

TEST (StateBlock, ReadsBackCharactersOfEveryRangeXmlAllowsAndBinaryDataAsItWroteThem)
{
    // Every character below U+0800 and around each edge of XML's ranges, and a spread of the rest (the parser takes
    // minutes over a million references).
    const auto isNearAnEdge = [] (char32_t c)
    {
        for (const char32_t edge : { 0xd800, 0xe000, 0xfffe, 0x10000, 0x110000 })
            if (c + 64 > edge && c < edge + 64)
                return true;

        return false;
    };

    std::u32string characters;

    for (char32_t c = 1; c <= 0x10ffff; ++c)
        if ((c < 0x800 || c % 61 == 0 || isNearAnEdge (c))
            && (c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || c >= 0x10000))
            characters += c;

    juce::MemoryBlock everyByte;

    for (int i = 0; i < 256; ++i)
        everyByte.append (&i, 1);

    auto state = sampleState();
    state.getChild (0).setProperty ("everyByte", everyByte, nullptr);

    // In as many states as the limits need.
    for (size_t first = 0; first < characters.size(); first += 2000)
    {
        const auto part = characters.substr (first, 2000);
        state.setProperty ("characters", juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (part.c_str()))), nullptr);

        const auto restored = read (blockBytes (state));
        ASSERT_TRUE (restored.isValid()) << "from U+" << std::hex << (std::uint32_t) part[0];
        EXPECT_TRUE (restored.isEquivalentTo (state));
    }
}

//==============================================================================
/** A character as it may stand in a value, and what JUCE's writer writes for it. */
struct ValueCharacter
{
    std::string name;
    std::string asRead;
};

void PrintTo (const ValueCharacter& c, std::ostream* os) { *os << c.name; }

class TextASaveWrites : public testing::TestWithParam<ValueCharacter> {};

// The text a save writes of a restored state is limited, with the engine's room, exactly where JUCE's writer reaches it,
// however much the writer makes of each character.
TEST_P (TextASaveWrites, IsAcceptedUpToTheLimitAndComesBackWholeButNotAByteBeyond)
{
    const auto limit = StateBlockLimits::maxTextBytes;
    const auto stateWith = [] (int copies, int letters)
    {
        std::string value;

        for (int i = 0; i < copies; ++i)
            value += GetParam().asRead;

        return fullStateText (" v=\"" + value + std::string ((size_t) letters, 'x') + "\"");
    };

    const auto base = writtenTextBytes (stateWith (0, 0));
    const auto perCopy = writtenTextBytes (stateWith (1, 0)) - base;
    const auto copies = (limit - base) / perCopy;
    const auto atTheLimit = stateWith (copies, (limit - base) % perCopy);
    ASSERT_EQ (writtenTextBytes (atTheLimit), limit);

    StateBlockSize size;
    const auto tree = read (blockWithText (atTheLimit), &size);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (size.textBytes, limit);

    VirtualMidiPortSystem ports;
    QuorvelAudioProcessor engine { ports };
    restore (engine, blockWithText (atTheLimit));
    EXPECT_EQ (savedstate::differenceFromTheRestoredState (tree, read (saved (engine)), engine), "");

    const auto beyond = blockWithText (stateWith (copies, (limit - base) % perCopy + 1));
    EXPECT_FALSE (read (beyond).isValid());
    const auto before = saved (engine);
    restore (engine, beyond);
    EXPECT_EQ (saved (engine), before);
}

INSTANTIATE_TEST_SUITE_P (Table, TextASaveWrites, testing::Values (
    ValueCharacter { "Letter",                     "x" },
    ValueCharacter { "Apostrophe",                 "'" },
    ValueCharacter { "CaretWrittenAsAReference",   "^" },
    ValueCharacter { "Ampersand",                  "&amp;" },
    ValueCharacter { "QuotationMark",              "&quot;" },
    ValueCharacter { "LessThan",                   "&lt;" },
    ValueCharacter { "LineFeed",                   "&#10;" },
    ValueCharacter { "AccentedLetter",             "\xc3\xa9" },
    ValueCharacter { "Euro",                       "\xe2\x82\xac" },
    ValueCharacter { "LastCodePoint",              "\xf4\x8f\xbf\xbf" },
    ValueCharacter { "NoncharacterAsTheWriterWritesIt", "&#65534;" },
    ValueCharacter { "HighestAStringHolds",        "&#4194303;" }), caseName<ValueCharacter>);

//==============================================================================
// JUCE's pool of names compares them by its own decoding, in which the stray byte 0xBA reads as ':'. Once anything in the
// process has pooled such a name, the pool gives it back for the name read, and a save would write other bytes.
TEST (StateBlock, ANameThePoolGivesBackInOtherBytesIsRefused)
{
    const auto block = blockWithText (stateWithOutput ("midiOutput=\"port\" kept:beside=\"1\""));

    {
        const juce::Identifier pooledElsewhere (juce::String::fromUTF8 ("kept\xba" "beside", 11));
        ASSERT_EQ (std::string (pooledElsewhere.getCharPointer().getAddress()), "kept\xba" "beside");

        EXPECT_FALSE (read (block).isValid());

        QuorvelAudioProcessor engine;
        const auto before = saved (engine);
        restore (engine, block);
        EXPECT_EQ (saved (engine), before);
    }

    // Read once the pool has let the other name go.
    juce::StringPool::getGlobalPool().garbageCollect();
    EXPECT_TRUE (read (block).isValid());
}
