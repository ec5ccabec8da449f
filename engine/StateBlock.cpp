#include "engine/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace
{
constexpr int headerSize = 8;
constexpr std::uint8_t stateBlockMagic[] { 'V', 'C', '2', '!' };

// The XML parser recurses once per level, so a crafted state nested deeply enough would overflow the stack.
constexpr int maxElementDepth = 64;

// Well-formed UTF-8 up to the first zero byte, as the text is read. JUCE's own check lets overlong forms through, which
// its XML parser then cuts into bytes that a save writes out and no restore accepts.
bool isWellFormedUtf8 (const unsigned char* text, int size)
{
    auto isContinuation = [] (unsigned char c) { return (c & 0xc0) == 0x80; };

    for (int i = 0; i < size && text[i] != 0;)
    {
        const auto lead = text[i];
        int length = 1;
        unsigned char secondLow = 0x80, secondHigh = 0xbf;

        if (lead < 0x80)                     length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf) length = 2;
        else if (lead == 0xe0)               { length = 3; secondLow = 0xa0; }
        else if (lead == 0xed)               { length = 3; secondHigh = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef) length = 3;
        else if (lead == 0xf0)               { length = 4; secondLow = 0x90; }
        else if (lead == 0xf4)               { length = 4; secondHigh = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
        else                                 return false;

        if (length > size - i)
            return false;

        if (length > 1 && (text[i + 1] < secondLow || text[i + 1] > secondHigh))
            return false;

        for (int k = 2; k < length; ++k)
            if (! isContinuation (text[i + k]))
                return false;

        i += length;
    }

    return true;
}

// XML's characters: tab, line feed, carriage return, and from U+0020 on all but the surrogates, U+FFFE and U+FFFF.
bool isXmlCharacter (std::int64_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

/** Reads a text the way juce::XmlDocument does, step for step, without building anything, and tells whether the text is
    well-formed XML up to the root element's end and the parser reads that root whole, as XML reads it. A save writes
    nothing else, so the walk refuses wherever the parser would read a text differently from XML, or go wrong without
    saying so: a text cut off before the root closes (it returns what it has), a root nested deeper than maxElementDepth,
    a processing instruction inside an element followed by text (the parser never returns), references (the parser reads
    named ones in any case, cuts numeric ones to 32 bits and keeps characters XML does not have), a document type (the
    parser ignores its attribute defaults), raw tabs and line ends in attribute values (XML reads them as spaces), and
    whatever the parser passes over unchecked: gaps and comments inside tags, end tags naming another element, names XML
    does not allow. What follows the root is not read, as the parser does not read it. The text must be well-formed
    UTF-8. */
class XmlParserWalk
{
public:
    explicit XmlParserWalk (juce::String::CharPointerType text) noexcept : start (text), input (text) {}

    bool readsTheRootAsXml()
    {
        return skipDeclaration() && skipMisc() && readRootElement() && holdsOnlyXmlCharacters (start, input);
    }

private:
    enum class StartTag { faulty, empty, open };

    bool startsWith (const char* text) const noexcept
    {
        return input.compareUpTo (juce::CharPointer_ASCII (text), (int) std::strlen (text)) == 0;
    }

    static bool holdsOnlyXmlCharacters (juce::String::CharPointerType from, juce::String::CharPointerType end) noexcept
    {
        for (; from != end; ++from)
            if (! isXmlCharacter (*from))
                return false;

        return true;
    }

    // XML's whitespace: the parser also skips other characters, which XML does not allow there.
    bool skipWhitespace() noexcept
    {
        const auto before = input;

        while (*input == ' ' || *input == '\t' || *input == '\n' || *input == '\r')
            ++input;

        return input != before;
    }

    // Names in ASCII as XML allows them. The parser also takes names starting with a digit, '-' or '.', and decides on
    // letters beyond ASCII by the C library's locale, so one host could read a name that another refuses.
    static bool isNameStart (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool skipName() noexcept
    {
        if (! isNameStart (*input))
            return false;

        while (isNameCharacter (*input))
            ++input;

        return true;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto index = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (index < 0)
            return false;

        input += index + (int) std::strlen (terminator);
        return true;
    }

    // The parser ends a comment at the first "-->"; XML ends it at the first "--", which must be followed by '>'.
    bool skipComment() noexcept
    {
        input += 4;
        const auto index = input.indexOf (juce::CharPointer_ASCII ("--"));

        if (index < 0 || input[index + 2] != '>')
            return false;

        input += index + 3;
        return true;
    }

    // The parser skips any "<?" up to "?>"; XML wants a name first, and keeps names such as "xml" for the declaration.
    bool skipInstruction() noexcept
    {
        input += 2;
        const auto target = input;

        if (! skipName() || (input.getAddress() - target.getAddress() == 3 && target.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("xml"), 3) == 0))
            return false;

        return (startsWith ("?>") || skipWhitespace()) && skipPast ("?>");
    }

    /** Whitespace, comments and processing instructions, as the parser skips them between things; false at the text's
        end or where one of them is not XML. */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipWhitespace();

            if (input.isEmpty())
                return false;

            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipInstruction())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readDeclarationField (const char* name, const char* value, bool required) noexcept
    {
        const auto before = input;

        if (skipWhitespace() && startsWith (name))
        {
            input += (int) std::strlen (name);
            skipWhitespace();

            if (*input != '=')
                return false;

            ++input;
            skipWhitespace();
            const auto quote = *input;
            const auto length = (int) std::strlen (value);

            if ((quote != '"' && quote != '\'') || (input + 1).compareIgnoreCaseUpTo (juce::CharPointer_ASCII (value), length) != 0
                || input[length + 1] != quote)
                return false;

            input += length + 2;
            return true;
        }

        input = before;
        return ! required;
    }

    // A save starts with <?xml version="1.0" encoding="UTF-8"?>. The parser skips a declaration unread and takes the text
    // as UTF-8, so one that XML would not accept, or that names another encoding, is refused.
    bool skipDeclaration() noexcept
    {
        if (! startsWith ("<?xml") || isNameCharacter (input[5]))
            return true;

        input += 5;

        if (! readDeclarationField ("version", "1.0", true) || ! readDeclarationField ("encoding", "UTF-8", false))
            return false;

        skipWhitespace();

        if (! startsWith ("?>"))
            return false;

        input += 2;
        return true;
    }

    // XML defines five named references, in lower case, and numeric ones for its characters, each ended by ';'. The
    // parser reads a numeric one up to 12 decimal or 8 hexadecimal digits, leading zeros included.
    bool skipReference() noexcept
    {
        ++input;

        for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (named))
            {
                input += (int) std::strlen (named);
                return true;
            }
        }

        if (*input != '#')
            return false;

        ++input;
        const auto hexadecimal = *input == 'x';

        if (hexadecimal)
            ++input;

        const auto maxDigits = hexadecimal ? 8 : 12;
        std::int64_t value = 0;
        int digits = 0;

        for (; digits <= maxDigits; ++input, ++digits)
        {
            const auto c = *input;
            const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);

            if (digit < 0)
                break;

            value = value * (hexadecimal ? 16 : 10) + digit;
        }

        if (digits == 0 || digits > maxDigits || *input != ';')
            return false;

        ++input;
        return isXmlCharacter (value);
    }

    // XML reads a raw tab or line end in an attribute value as a space, the parser keeps it; a save writes references.
    bool skipQuotedValue() noexcept
    {
        const auto quote = *input;
        ++input;

        for (;;)
        {
            const auto c = *input;

            if (c == 0 || c == '<' || c == '\t' || c == '\n' || c == '\r')
                return false;

            if (c == quote)
            {
                ++input;
                return true;
            }

            if (c == '&')
            {
                if (! skipReference())
                    return false;
            }
            else
            {
                ++input;
            }
        }
    }

    bool readAttribute() noexcept
    {
        if (! skipName())
            return false;

        skipWhitespace();

        if (*input != '=')
            return false;

        ++input;
        skipWhitespace();
        return (*input == '"' || *input == '\'') && skipQuotedValue();
    }

    /** From a '<' to the end of its start tag, attributes included; the element's name goes to `name`. */
    StartTag readStartTag (juce::String& name)
    {
        ++input;
        const auto nameStart = input;

        if (! skipName())
            return StartTag::faulty;

        name = juce::String (nameStart, input);

        for (;;)
        {
            const auto afterWhitespace = skipWhitespace();

            if (startsWith ("/>"))
            {
                input += 2;
                return StartTag::empty;
            }

            if (*input == '>')
            {
                ++input;
                return StartTag::open;
            }

            if (! afterWhitespace || ! readAttribute())
                return StartTag::faulty;
        }
    }

    // The parser takes anything up to the next '>' as the end tag of the innermost open element.
    bool readEndTag (const juce::String& name) noexcept
    {
        input += 2;

        if (input.compareUpTo (name.getCharPointer(), name.length()) != 0)
            return false;

        input += name.length();

        if (isNameCharacter (*input))
            return false;

        skipWhitespace();

        if (*input != '>')
            return false;

        ++input;
        return true;
    }

    /** Text, comments and references between tags, up to the next '<' that does not open a comment. */
    bool readCharacterData() noexcept
    {
        for (;;)
        {
            const auto c = *input;

            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (c == '<')
            {
                return true;
            }
            else if (c == 0 || startsWith ("]]>"))
            {
                return false;
            }
            else if (c == '&')
            {
                if (! skipReference())
                    return false;
            }
            else
            {
                ++input;
            }
        }
    }

    /** The content of the open elements, closing them as their end tags come, up to the next start tag or the root's end. */
    bool readContentUpToAStartTag (std::vector<juce::String>& openElements)
    {
        for (;;)
        {
            const auto beforeGap = input;

            if (! skipMisc())
                return false;

            if (*input != '<')
            {
                // The parser goes back to before the gap and reads it as text; where that makes no headway it loops forever.
                input = beforeGap;

                if (! readCharacterData() || input == beforeGap)
                    return false;
            }
            else if (input[1] == '/')
            {
                if (! readEndTag (openElements.back()))
                    return false;

                openElements.pop_back();

                if (openElements.empty())
                    return true;
            }
            else if (startsWith ("<![CDATA["))
            {
                input += 9;

                if (! skipPast ("]]>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readRootElement()
    {
        std::vector<juce::String> openElements;

        for (;;)
        {
            juce::String name;
            const auto tag = *input == '<' ? readStartTag (name) : StartTag::faulty;

            if (tag == StartTag::faulty || (int) openElements.size() + 1 > maxElementDepth)
                return false;

            if (tag == StartTag::open)
                openElements.push_back (name);

            if (openElements.empty())
                return true;

            if (! readContentUpToAStartTag (openElements))
                return false;

            if (openElements.empty())
                return true;
        }
    }

    const juce::String::CharPointerType start;
    juce::String::CharPointerType input;
};

// JUCE writes a binary property as the attribute "base64:" and its name, holding the size, a dot and the bytes in JUCE's
// own base64. The tree decodes any such value that holds a dot and trusts the size: "-1." throws, a large one allocates it.
bool isSavedBinaryValue (const juce::String& value)
{
    const auto size = value.upToFirstOccurrenceOf (".", false, false);
    const auto encoded = value.fromFirstOccurrenceOf (".", false, false);

    if (size.isEmpty() || size.length() > 9 || ! size.containsOnly ("0123456789") || (size.length() > 1 && size[0] == '0'))
        return false;

    return encoded.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+")
        && encoded.length() == (size.getLargeIntValue() * 8 + 5) / 6;
}

/** The property an attribute becomes in the tree, or nothing when the tree would not read its value safely. */
std::optional<juce::String> propertyNameOf (const juce::String& attributeName, const juce::String& value)
{
    if (! attributeName.startsWith ("base64:") || ! value.containsChar ('.'))
        return attributeName;

    if (! isSavedBinaryValue (value))
        return std::nullopt;

    return attributeName.substring (7);
}

// XML allows each attribute once, but the tree reads "base64:x" holding binary data as the property x, so two attributes can
// still name one property. The tree keeps both, restores the first value and saves the last, so such a text would not
// survive being saved and restored.
bool namesEachPropertyOnceAndSafely (const juce::XmlElement& element)
{
    std::set<juce::String> names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = propertyNameOf (element.getAttributeName (i), element.getAttributeValue (i));

        if (! name.has_value() || ! names.insert (*name).second)
            return false;
    }

    for (const auto* child : element.getChildIterator())
        if (! namesEachPropertyOnceAndSafely (*child))
            return false;

    return true;
}
} // namespace

void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination)
{
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    else
        destination.reset();
}

juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& expectedRootType)
{
    if (data == nullptr || sizeInBytes <= headerSize
        || std::memcmp (data, stateBlockMagic, sizeof (stateBlockMagic)) != 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (textLength <= 0)
        return {};

    // Copied with a zero after it, and refused unless it is valid UTF-8: the XML parser steps over a multi-byte
    // sequence whole, so a sequence cut short by a truncated block would take it past the end of the text.
    const auto textSize = juce::jmin (textLength, sizeInBytes - headerSize);
    juce::MemoryBlock text (bytes + headerSize, (size_t) textSize);
    text.append ("\0", 1);

    const auto* utf8 = static_cast<const char*> (text.getData());

    if (! isWellFormedUtf8 (static_cast<const unsigned char*> (text.getData()), textSize))
        return {};

    const auto xmlText = juce::String::fromUTF8 (utf8, -1);

    if (! XmlParserWalk (xmlText.getCharPointer()).readsTheRootAsXml())
        return {};

    const auto xml = juce::parseXML (xmlText);

    if (xml == nullptr || xml->getTagName() != expectedRootType.toString() || ! namesEachPropertyOnceAndSafely (*xml))
        return {};

    return juce::ValueTree::fromXml (*xml);
}
