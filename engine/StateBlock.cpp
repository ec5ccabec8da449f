#include "engine/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr int headerSize = 8;
constexpr std::uint8_t stateBlockMagic[] { 'V', 'C', '2', '!' };

// Most of a text is ASCII, which the checks below step over eight bytes at a time.
constexpr std::uint64_t lowBitOfEachByte = 0x0101010101010101ull, highBitOfEachByte = 0x8080808080808080ull;

std::uint64_t eightBytesAt (const unsigned char* bytes) noexcept
{
    std::uint64_t word;
    std::memcpy (&word, bytes, sizeof (word));
    return word;
}

// Each byte below 0x80 and none of them zero.
bool isAsciiWithoutZero (std::uint64_t word) noexcept
{
    return ((word | ((word - lowBitOfEachByte) & ~word)) & highBitOfEachByte) == 0;
}

// Each byte from 0x20 to 0x7F.
bool isPrintableAscii (std::uint64_t word) noexcept
{
    const auto belowSpace = (word - 0x20 * lowBitOfEachByte) & ~word & highBitOfEachByte;
    return ((word & highBitOfEachByte) | belowSpace) == 0;
}

// Well-formed UTF-8 up to the first zero byte, as the text is read. JUCE's own check lets overlong forms through, which
// JUCE's strings read as other characters than a reference parser does.
bool isWellFormedUtf8 (const unsigned char* text, int size)
{
    auto isContinuation = [] (unsigned char c) { return (c & 0xc0) == 0x80; };

    for (int i = 0; i < size && text[i] != 0;)
    {
        if (i + 8 <= size && isAsciiWithoutZero (eightBytesAt (text + i)))
        {
            i += 8;
            continue;
        }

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

// In well-formed UTF-8, which has no surrogates and nothing beyond U+10FFFF, the characters XML does not have are the
// control characters other than tab and line ends, and U+FFFE and U+FFFF.
bool holdsOnlyXmlCharacters (const char* from, const char* end) noexcept
{
    const auto* last = reinterpret_cast<const unsigned char*> (end);

    for (auto* byte = reinterpret_cast<const unsigned char*> (from); byte != last; ++byte)
    {
        while (last - byte >= 8 && isPrintableAscii (eightBytesAt (byte)))
            byte += 8;

        if (byte == last)
            break;

        if (byte[0] < 0x20 && byte[0] != '\t' && byte[0] != '\n' && byte[0] != '\r')
            return false;

        if (byte[0] == 0xef && byte[1] == 0xbf && (byte[2] == 0xbe || byte[2] == 0xbf))
            return false;
    }

    return true;
}

bool startsWithIgnoringAsciiCase (const char* text, const char* prefix) noexcept
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };

    for (; *prefix != 0; ++text, ++prefix)
        if (lower (*text) != lower (*prefix))
            return false;

    return true;
}

// JUCE's strings hold characters up to 0x3FFFFF, the most its UTF-8 encoding carries, also those XML does not have (a
// port system can hand over a control character or half of a surrogate pair), and its writer writes each of those as
// "&#", its decimal number and ';'.
constexpr std::int64_t highestStringCharacter = 0x3fffff;

// JUCE's writer writes a character of an attribute value as it is when it is one of a small set, '&', '"', '<' and '>'
// as XML's named references, and any other as "&#", its decimal number and ';'.
constexpr bool isWrittenAsItIs (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c < 0x80 && std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\").find ((char) c) != std::string_view::npos);
}

constexpr int writtenLengthOf (juce::juce_wchar c) noexcept
{
    if (isWrittenAsItIs (c))
        return 1;

    switch (c)
    {
        case '&':   return 5;
        case '"':   return 6;
        case '<':
        case '>':   return 4;
        default:    break;
    }

    int digits = 1;

    for (auto n = (std::uint32_t) c; n >= 10; n /= 10)
        ++digits;

    return 3 + digits;
}

constexpr auto asciiWrittenLengths = []
{
    std::array<std::uint8_t, 0x80> lengths {};

    for (juce::juce_wchar c = 0; c < 0x80; ++c)
        lengths[(size_t) c] = (std::uint8_t) writtenLengthOf (c);

    return lengths;
}();

/** The bytes JUCE's writer writes for the characters of well-formed UTF-8 text. */
int writtenLengthOfText (const char* text, const char* end) noexcept
{
    int length = 0;

    for (juce::CharPointer_UTF8 character (text); character.getAddress() < end;)
    {
        const auto byte = (unsigned char) *character.getAddress();

        if (byte < 0x80)
        {
            length += asciiWrittenLengths[byte];
            ++character;
        }
        else
        {
            length += writtenLengthOf (character.getAndAdvance());
        }
    }

    return length;
}

// What the writer writes around the root element, and around each element and attribute.
constexpr int writtenDeclarationBytes = (int) std::string_view ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ").size();
constexpr int writtenStartTagBytes = (int) std::string_view ("<").size();
constexpr int writtenEmptyTagEndBytes = (int) std::string_view ("/>").size();
constexpr int writtenEndTagBytes = (int) std::string_view ("></>").size();     // and the name
constexpr int writtenAttributeBytes = (int) std::string_view (" =\"\"").size();  // and the name and value

// JUCE writes a binary property as the attribute "base64:" and its name, holding the size, a dot and the bytes in JUCE's
// own base64. The tree decodes any such value that holds a dot and trusts the size: "-1." throws, a large one allocates it.
bool isSavedBinaryValue (std::string_view value) noexcept
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isJuceBase64 = [isDigit] (char c)
    {
        return isDigit (c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '.';
    };

    const auto dot = value.find ('.');

    if (dot == std::string_view::npos)
        return false;

    const auto size = value.substr (0, dot);
    const auto encoded = value.substr (dot + 1);

    if (size.empty() || size.size() > 9 || (size.size() > 1 && size[0] == '0') || ! std::all_of (size.begin(), size.end(), isDigit))
        return false;

    std::int64_t bytes = 0;

    for (const auto digit : size)
        bytes = bytes * 10 + (digit - '0');

    return std::all_of (encoded.begin(), encoded.end(), isJuceBase64) && (std::int64_t) encoded.size() == (bytes * 8 + 5) / 6;
}

/** Reads a text the way juce::XmlDocument does, step for step, and builds the tree that juce::ValueTree::fromXml builds
    from what that parser reads, in one pass over the text's bytes. (The parser copies a value for each reference it
    appends to it, so a value of many references costs it time quadratic in their number.)

    The text must be well-formed XML up to the root element's end that the parser reads whole, as XML reads it. A save
    writes nothing else, so the reader refuses wherever the parser would read a text differently from XML, or go wrong
    without saying so: a text cut off before the root closes (it returns what it has), a root nested deeper than
    StateBlockLimits::maxDepth (it recurses once per level), a processing instruction inside an element followed by text (it
    never returns), references (it reads named ones in any case and cuts numeric ones to 32 bits), a document type (it
    ignores its attribute defaults), raw tabs and line ends in attribute values (XML reads them as spaces), and whatever
    the parser passes over unchecked: gaps and comments inside tags, end tags naming another element, names XML does not
    allow. A numeric reference must name a character XML has, or be one that JUCE's writer writes for a character of a
    string that XML does not have, which the parser reads back as that character. What follows the root is not read, as
    the parser does not read it.

    The tree holds each attribute as a property in its order, "base64:" and a name holding a value with a dot as that
    name's binary data, and no text. Each attribute and each property must be named once (the tree would keep both and the
    writer only one), each name must be the one JUCE's pool of names gives back for it (its comparison takes some bytes
    that are not UTF-8 for ASCII characters, so a name pooled earlier by anything in the process could stand in for it and
    be written instead), and a binary value must be in the form JUCE writes it.

    While it reads, the reader counts what writing the tree again writes (JUCE's writer escapes most characters beyond a
    small set, so a text can grow fivefold), and refuses the text where that passes the limits.

    The text is well-formed UTF-8 ending in a zero byte. Everything the reader looks for is ASCII, which no byte of a
    multi-byte sequence is, so it steps through bytes. */
class StateTextReader
{
public:
    /** Reads the text up to its zero byte at `textEnd`, counting the given names among the tree's from the start. */
    StateTextReader (const char* text, const char* textEnd, const juce::Array<juce::Identifier>& namesCountedAsHeld)
        : start (text), end (textEnd), input (text)
    {
        for (const auto& name : namesCountedAsHeld)
            identifiers.emplace (name.getCharPointer().getAddress(), name);
    }

    /** The root element's tree, or an invalid tree where the text is refused. */
    juce::ValueTree readRoot (const juce::Identifier& expectedRootType)
    {
        if (! skipDeclaration() || ! skipMisc() || ! readRootElement (expectedRootType) || ! holdsOnlyXmlCharacters (start, input)
            || written.textBytes > StateBlockLimits::maxTextBytes)
            return {};

        return root;
    }

    /** What the tree that readRoot returned holds as JUCE's writer writes it. */
    StateBlockSize sizeAsWritten() const noexcept
    {
        auto size = written;
        size.names = (int) identifiers.size();
        return size;
    }

private:
    enum class StartTag { faulty, empty, open };

    struct OpenElement
    {
        std::string_view name;
        juce::ValueTree tree;
        bool hasChildElements = false;
    };

    bool startsWith (const char* text) const noexcept
    {
        return std::strncmp (input, text, std::strlen (text)) == 0;
    }

    // XML's whitespace: the parser also skips other characters, which XML does not allow there.
    bool skipWhitespace() noexcept
    {
        const auto* before = input;

        while (*input == ' ' || *input == '\t' || *input == '\n' || *input == '\r')
            ++input;

        return input != before;
    }

    // Names in ASCII as XML allows them. The parser also takes names starting with a digit, '-' or '.', and decides on
    // letters beyond ASCII by the C library's locale, so one host could read a name that another refuses.
    static bool isNameStart (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameCharacter (char c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    /** The name at the input, or an empty one where none starts or it is longer than a name may be. */
    std::string_view readName() noexcept
    {
        const auto* nameStart = input;

        if (! isNameStart (*input))
            return {};

        while (isNameCharacter (*input))
            ++input;

        if (input - nameStart > StateBlockLimits::maxNameBytes)
            return {};

        return { nameStart, (size_t) (input - nameStart) };
    }

    /** Where the text first holds `what` from `from` on, or nothing. (Not strstr, which a sanitizer's check makes read to
        the text's end at every call.) */
    const char* find (const char* from, std::string_view what) const noexcept
    {
        const auto index = std::string_view (from, (size_t) (end - from)).find (what);
        return index == std::string_view::npos ? nullptr : from + index;
    }

    bool skipPast (std::string_view terminator) noexcept
    {
        const auto* found = find (input, terminator);

        if (found == nullptr)
            return false;

        input = found + terminator.size();
        return true;
    }

    // The parser ends a comment at the first "-->"; XML ends it at the first "--", which must be followed by '>'.
    bool skipComment() noexcept
    {
        const auto* hyphens = find (input + 4, "--");

        if (hyphens == nullptr || hyphens[2] != '>')
            return false;

        input = hyphens + 3;
        return true;
    }

    // The parser skips any "<?" up to "?>"; XML wants a name first, and keeps names such as "xml" for the declaration.
    bool skipInstruction() noexcept
    {
        input += 2;
        const auto target = readName();

        if (target.empty() || (target.size() == 3 && startsWithIgnoringAsciiCase (target.data(), "xml")))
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

            if (*input == 0)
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
        const auto* before = input;

        if (skipWhitespace() && startsWith (name))
        {
            input += std::strlen (name);
            skipWhitespace();

            if (*input != '=')
                return false;

            ++input;
            skipWhitespace();
            const auto quote = *input;
            const auto length = std::strlen (value);

            if ((quote != '"' && quote != '\'') || ! startsWithIgnoringAsciiCase (input + 1, value) || input[length + 1] != quote)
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

    /** A reference, from its '&' on: the character it stands for, or nothing where it is refused. XML defines five named
        references, in lower case, and numeric ones for its characters, each ended by ';'. The parser reads a numeric one
        up to 12 decimal or 8 hexadecimal digits, leading zeros included. */
    std::optional<juce::juce_wchar> readReference() noexcept
    {
        ++input;

        if (*input != '#')
        {
            for (const auto& [named, character] : { std::pair { "amp;", '&' }, std::pair { "lt;", '<' }, std::pair { "gt;", '>' },
                                                    std::pair { "quot;", '"' }, std::pair { "apos;", '\'' } })
            {
                if (startsWith (named))
                {
                    input += std::strlen (named);
                    return (juce::juce_wchar) character;
                }
            }

            return {};
        }

        ++input;
        const auto hexadecimal = *input == 'x';

        if (hexadecimal)
            ++input;

        const auto writtenByJuce = ! hexadecimal && *input != '0';
        const auto maxDigits = hexadecimal ? 8 : 12;
        std::int64_t value = 0;
        int digits = 0;

        for (; digits <= maxDigits; ++input, ++digits)
        {
            const auto c = *input;
            const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c)
                                           : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);

            if (digit < 0)
                break;

            value = value * (hexadecimal ? 16 : 10) + digit;
        }

        if (digits == 0 || digits > maxDigits || *input != ';')
            return {};

        ++input;

        if (! isXmlCharacter (value) && ! (writtenByJuce && value <= highestStringCharacter))
            return {};

        return (juce::juce_wchar) value;
    }

    /** A quoted attribute value as UTF-8, its references replaced by their characters; valid until the next value is
        read. XML reads a raw tab or line end in an attribute value as a space, the parser keeps it; a save writes
        references. */
    std::optional<std::string_view> readQuotedValue()
    {
        const auto quote = *input;
        ++input;
        valueBytes.reset();

        const auto* stops = quote == '"' ? "\"&<\t\n\r" : "'&<\t\n\r";

        for (const auto* run = input;;)
        {
            input += std::strcspn (input, stops);
            const auto c = *input;

            if (c != quote && c != '&')
                return {};

            valueBytes.write (run, (size_t) (input - run));

            if (c == quote)
            {
                ++input;
                return std::string_view (static_cast<const char*> (valueBytes.getData()), valueBytes.getDataSize());
            }

            const auto character = readReference();

            if (! character.has_value())
                return {};

            // As the parser appends a referenced character to a string.
            valueBytes.appendUTF8Char (*character);
            run = input;
        }
    }

    /** The identifier of a name, or nothing once there are more distinct names than a state may hold: each one becomes
        one of JUCE's pooled identifiers, which are kept sorted in one array that every new one is inserted into. Nothing
        too where the pool gives back a name of other bytes. */
    std::optional<juce::Identifier> identifierOf (std::string_view name)
    {
        if (const auto known = identifiers.find (name); known != identifiers.end())
            return known->second;

        if ((int) identifiers.size() >= StateBlockLimits::maxDistinctNames)
            return {};

        const juce::Identifier identifier (juce::String (juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size())));

        if (std::string_view (identifier.getCharPointer().getAddress()) != name)
            return {};

        identifiers.emplace (name, identifier);
        return identifier;
    }

    /** The property an attribute becomes, set on the tree as the tree reads it from the parser's element. */
    bool addProperty (juce::ValueTree& tree, std::string_view attributeName, std::string_view value)
    {
        auto name = attributeName;
        const juce::String text (juce::CharPointer_UTF8 (value.data()), juce::CharPointer_UTF8 (value.data() + value.size()));
        juce::var property (text);

        if (name.substr (0, 7) == "base64:" && value.find ('.') != std::string_view::npos)
        {
            juce::MemoryBlock bytes;

            if (! isSavedBinaryValue (value) || ! bytes.fromBase64Encoding (text))
                return false;

            name.remove_prefix (7);
            property = std::move (bytes);
        }

        const auto identifier = name.empty() ? std::nullopt : identifierOf (name);

        if (! identifier.has_value() || tree.hasProperty (*identifier))
            return false;

        tree.setProperty (*identifier, property, nullptr);
        written.textBytes += writtenAttributeBytes + (int) attributeName.size() + writtenLengthOfText (value.data(), value.data() + value.size());
        return true;
    }

    /** Whether the element being read already has an attribute of this name. Each distinct name is kept once, with the
        number of the element that last had it. */
    bool isGivenTwiceOnTheElement (std::string_view attributeName)
    {
        const auto [entry, isNew] = elementOfAttributeName.try_emplace (attributeName, written.elements);

        if (isNew)
            return false;

        if (entry->second == written.elements)
            return true;

        entry->second = written.elements;
        return false;
    }

    bool readAttribute (juce::ValueTree& tree)
    {
        const auto name = readName();

        if (name.empty() || isGivenTwiceOnTheElement (name))
            return false;

        skipWhitespace();

        if (*input != '=')
            return false;

        ++input;
        skipWhitespace();

        if (*input != '"' && *input != '\'')
            return false;

        const auto value = readQuotedValue();
        return value.has_value() && addProperty (tree, name, *value);
    }

    /** From a '<' to the end of its start tag, attributes included: the element goes to `element`. */
    StartTag readStartTag (OpenElement& element)
    {
        ++input;
        element.name = readName();
        const auto type = element.name.empty() ? std::nullopt : identifierOf (element.name);

        if (! type.has_value() || ++written.elements > StateBlockLimits::maxElements)
            return StartTag::faulty;

        element.tree = juce::ValueTree (*type);
        written.textBytes += writtenStartTagBytes + (int) element.name.size();

        for (int attributes = 0;; ++attributes)
        {
            written.attributesOnEachElement = std::max (written.attributesOnEachElement, attributes);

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

            if (! afterWhitespace || attributes == StateBlockLimits::maxAttributesPerElement
                || ++written.attributes > StateBlockLimits::maxAttributes || ! readAttribute (element.tree))
                return StartTag::faulty;
        }
    }

    // The parser takes anything up to the next '>' as the end tag of the innermost open element.
    bool readEndTag (std::string_view name) noexcept
    {
        input += 2;

        if (std::strncmp (input, name.data(), name.size()) != 0)
            return false;

        // Where a longer name goes on, its next character is neither whitespace nor '>', so the check below refuses it.
        input += name.size();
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
                if (! readReference().has_value())
                    return false;
            }
            else
            {
                input += std::max ((size_t) 1, std::strcspn (input, "<&]"));
            }
        }
    }

    /** A finished element joins its parent, or becomes the root; true for the root. */
    bool closeElement (const OpenElement& element)
    {
        written.textBytes += element.hasChildElements ? writtenEndTagBytes + (int) element.name.size() : writtenEmptyTagEndBytes;

        if (openElements.empty())
        {
            root = element.tree;
            return true;
        }

        openElements.back().tree.appendChild (element.tree, nullptr);
        openElements.back().hasChildElements = true;
        return false;
    }

    /** The content of the open elements, closing them as their end tags come, up to the next start tag or the root's end. */
    bool readContentUpToAStartTag()
    {
        for (;;)
        {
            const auto* beforeGap = input;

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
                if (! readEndTag (openElements.back().name))
                    return false;

                const auto closed = std::move (openElements.back());
                openElements.pop_back();

                if (closeElement (closed))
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

    bool readRootElement (const juce::Identifier& expectedRootType)
    {
        for (;;)
        {
            OpenElement element;
            const auto tag = *input == '<' ? readStartTag (element) : StartTag::faulty;

            if (tag == StartTag::faulty || (int) openElements.size() + 1 > StateBlockLimits::maxDepth
                || (openElements.empty() && element.name != expectedRootType.toString().toRawUTF8()))
                return false;

            if (tag == StartTag::open)
                openElements.push_back (std::move (element));
            else if (closeElement (element))
                return true;

            if (! readContentUpToAStartTag())
                return false;

            if (openElements.empty())
                return true;
        }
    }

    const char* const start;
    const char* const end;
    const char* input;

    std::vector<OpenElement> openElements;
    juce::ValueTree root;
    juce::MemoryOutputStream valueBytes;
    std::unordered_map<std::string_view, juce::Identifier> identifiers;
    std::unordered_map<std::string_view, int> elementOfAttributeName;
    StateBlockSize written { writtenDeclarationBytes };
};
} // namespace

void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination)
{
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    else
        destination.reset();
}

juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& expectedRootType,
                                StateBlockSize* sizeAsWritten, const juce::Array<juce::Identifier>& namesCountedAsHeld)
{
    if (data == nullptr || sizeInBytes <= headerSize
        || std::memcmp (data, stateBlockMagic, sizeof (stateBlockMagic)) != 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (textLength <= 0)
        return {};

    const auto textSize = juce::jmin (textLength, sizeInBytes - headerSize);

    if (textSize > StateBlockLimits::maxTextBytes)
        return {};

    // Copied with a zero after it, and refused unless it is valid UTF-8 up to its first zero, where the reader stops.
    juce::MemoryBlock text (bytes + headerSize, (size_t) textSize);
    text.append ("\0", 1);

    if (! isWellFormedUtf8 (static_cast<const unsigned char*> (text.getData()), textSize))
        return {};

    const auto* utf8 = static_cast<const char*> (text.getData());
    StateTextReader reader (utf8, utf8 + std::strlen (utf8), namesCountedAsHeld);
    auto tree = reader.readRoot (expectedRootType);

    if (sizeAsWritten != nullptr && tree.isValid())
        *sizeAsWritten = reader.sizeAsWritten();

    return tree;
}

int writtenAttributeLength (const juce::Identifier& name, const juce::var& value)
{
    const auto* binary = value.getBinaryData();
    const auto text = binary != nullptr ? binary->toBase64Encoding() : value.toString();
    const auto* utf8 = text.toRawUTF8();

    return writtenAttributeBytes + (binary != nullptr ? (int) std::strlen ("base64:") : 0) + (int) name.toString().getNumBytesAsUTF8()
         + writtenLengthOfText (utf8, utf8 + std::strlen (utf8));
}

int writtenLongestTextBytes (int characters)
{
    return characters * writtenLengthOf ((juce::juce_wchar) highestStringCharacter);
}

int writtenCharacterCount (const juce::String& text)
{
    int count = 0;

    for (auto character = text.getCharPointer(); character.getAndAdvance() != 0;)
        ++count;

    return count;
}

bool isWithinStateBlockLimits (const StateBlockSize& size) noexcept
{
    return size.textBytes <= StateBlockLimits::maxTextBytes && size.elements <= StateBlockLimits::maxElements
        && size.attributes <= StateBlockLimits::maxAttributes && size.attributesOnEachElement <= StateBlockLimits::maxAttributesPerElement
        && size.names <= StateBlockLimits::maxDistinctNames;
}
