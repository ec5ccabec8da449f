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

/** Reads a text the way juce::XmlDocument does, step for step, without building anything, and tells whether the parser
    reads the root element whole and correctly. That fails where the parser goes wrong without saying so: a text cut off
    before the root closes (it returns what it has), a root nested deeper than maxElementDepth, a processing instruction
    inside an element followed by text (the parser never returns), a reference other than the five named ones (in any case)
    and numeric ones, or one that is cut off (the parser reads past the text's end, or parses it as elements), and an
    attribute value without quotes (the parser drops it, and for the root all that follows). Comments, CDATA and whatever
    follows the root are passed over as the parser passes over them. The text must be well-formed UTF-8. */
class XmlParserWalk
{
public:
    explicit XmlParserWalk (juce::String::CharPointerType text) noexcept : input (text) {}

    bool readsTheRootWhole() noexcept
    {
        if (! skipGap())
            return false;

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0 && ! skipDocumentType())
            return false;

        if (! skipGap() || *input != '<')
            return false;

        for (int openElements = 0;;)
        {
            const auto tag = readStartTag();

            if (tag == StartTag::faulty || openElements + 1 > maxElementDepth)
                return false;

            if (tag == StartTag::open)
                ++openElements;

            if (openElements == 0)
                return true;

            if (! readContentUpToAStartTag (openElements))
                return false;

            if (openElements == 0)
                return true;
        }
    }

private:
    enum class StartTag { faulty, empty, open };

    // As the parser's table of name characters: ASCII letters, digits and _ - : ., and letters and digits from U+00A0 on.
    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.';

        return c >= 0xa0 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    void skipName() noexcept
    {
        while (isNameCharacter (*input))
            ++input;
    }

    bool startsComment() const noexcept { return *input == '<' && input[1] == '!' && input[2] == '-' && input[3] == '-'; }

    bool skipPast (const char* terminator) noexcept
    {
        const auto index = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (index < 0)
            return false;

        input += index + (int) std::strlen (terminator);
        return true;
    }

    /** Whitespace, comments and processing instructions, as the parser skips them between things; false at the text's end. */
    bool skipGap() noexcept
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
                return false;

            if (startsComment())
            {
                input += 4;

                if (! skipPast ("-->"))
                    return false;
            }
            else if (*input == '<' && input[1] == '?')
            {
                input += 2;

                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool skipDocumentType() noexcept
    {
        input += 9;

        for (int open = 1; open > 0;)
        {
            const auto c = *input;

            if (c == 0)
                return false;

            ++input;
            open += c == '<' ? 1 : (c == '>' ? -1 : 0);
        }

        return true;
    }

    // Without a document type XML defines five named references and numeric ones, each ended by ';'. The parser reads the
    // named ones in any case, and a numeric one whole up to 12 decimal or 8 hexadecimal digits, leading zeros included.
    bool skipReference() noexcept
    {
        auto name = input + 1;

        for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto length = (int) std::strlen (named);

            if (name.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (named), length) == 0)
            {
                input = name + length;
                return true;
            }
        }

        if (*name != '#')
            return false;

        ++name;
        const auto hexadecimal = *name == 'x' || *name == 'X';

        if (hexadecimal)
            ++name;

        int digits = 0;

        for (;; ++name, ++digits)
        {
            const auto c = *name;

            if (hexadecimal ? juce::CharacterFunctions::getHexDigitValue (c) < 0 : (c < '0' || c > '9'))
                break;
        }

        if (digits == 0 || digits > (hexadecimal ? 8 : 12) || *name != ';')
            return false;

        input = name + 1;
        return true;
    }

    bool skipQuotedValue() noexcept
    {
        const auto quote = *input;
        ++input;

        for (;;)
        {
            const auto c = *input;

            if (c == 0)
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

    /** From a '<' to the end of its start tag, attributes included. */
    StartTag readStartTag() noexcept
    {
        ++input;

        // The parser allows a gap between '<' and the name.
        if (! isNameCharacter (*input) && (! skipGap() || ! isNameCharacter (*input)))
            return StartTag::faulty;

        skipName();

        for (;;)
        {
            if (! skipGap())
                return StartTag::faulty;

            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return StartTag::empty;
            }

            if (c == '>')
            {
                ++input;
                return StartTag::open;
            }

            if (! isNameCharacter (c))
                return StartTag::faulty;

            skipName();

            if (! skipGap() || *input != '=')
                return StartTag::faulty;

            ++input;

            if (! skipGap() || (*input != '"' && *input != '\'') || ! skipQuotedValue())
                return StartTag::faulty;
        }
    }

    /** Text, comments and references between tags, up to the next '<' that does not open a comment. */
    bool readCharacterData() noexcept
    {
        for (;;)
        {
            const auto c = *input;

            if (startsComment())
            {
                input += 4;

                if (! skipPast ("-->"))
                    return false;
            }
            else if (c == '<')
            {
                return true;
            }
            else if (c == 0)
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
    bool readContentUpToAStartTag (int& openElements) noexcept
    {
        for (;;)
        {
            const auto beforeGap = input;

            if (! skipGap())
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
                // The parser does not compare an end tag's name, and takes one cut off by the text's end as ending every
                // open element.
                if (! skipPast (">"))
                    return false;

                if (--openElements == 0)
                    return true;
            }
            else if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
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

    if (! XmlParserWalk (xmlText.getCharPointer()).readsTheRootWhole())
        return {};

    const auto xml = juce::parseXML (xmlText);

    if (xml == nullptr || xml->getTagName() != expectedRootType.toString() || ! namesEachPropertyOnceAndSafely (*xml))
        return {};

    return juce::ValueTree::fromXml (*xml);
}
