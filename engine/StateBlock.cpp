#include "engine/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int headerSize = 8;
constexpr std::uint8_t stateBlockMagic[] { 'V', 'C', '2', '!' };

// The XML parser forgives a text cut off inside a tag or before the root's closing tag, which would restore half a state.
bool endsWithClosedRoot (const juce::String& xmlText, const juce::XmlElement& root)
{
    const auto text = xmlText.trimEnd();

    return text.endsWith ("</" + root.getTagName() + ">")
        || (root.getFirstChildElement() == nullptr && text.endsWith ("/>"));
}

// The XML parser recurses once per level, so a crafted state nested deeply enough would overflow the stack.
constexpr int maxElementDepth = 64;

bool nestsDeeperThan (const char* text, int maxDepth)
{
    int depth = 0;

    for (auto* c = text; *c != 0; ++c)
    {
        if (c[0] == '<' && c[1] == '/')
            --depth;
        else if (c[0] == '/' && c[1] == '>')
            --depth;
        else if (c[0] == '<' && c[1] != '?' && c[1] != '!' && ++depth > maxDepth)
            return true;
    }

    return false;
}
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

// The XML parser never returns from a processing instruction followed by text inside an element. A saved text holds one
// processing instruction, the declaration at its start, so any other makes the block one that was not written by a save.
bool holdsProcessingInstructionAfterDeclaration (const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;

    if (std::strncmp (text, "<?", 2) == 0)
        if (const auto* declarationEnd = std::strstr (text + 2, "?>"))
            text = declarationEnd + 2;

    return std::strstr (text, "<?") != nullptr;
}
// Without a document type, XML knows five named references and numeric ones, each ended by ';', and a save writes no
// other. The parser mishandles the rest: it reads a reference cut off by the end of the text past that end, and parses an
// unknown one that holds '<' as elements of its own.
bool holdsAReferenceXmlDoesNotDefine (const char* text)
{
    for (const auto* c = std::strchr (text, '&'); c != nullptr; c = std::strchr (c + 1, '&'))
    {
        const auto* name = c + 1;
        auto startsWith = [name] (const char* prefix) { return std::strncmp (name, prefix, std::strlen (prefix)) == 0; };

        if (startsWith ("amp;") || startsWith ("lt;") || startsWith ("gt;") || startsWith ("quot;") || startsWith ("apos;"))
            continue;

        if (name[0] != '#')
            return true;

        const auto hex = name[1] == 'x';
        const auto* digits = name + (hex ? 2 : 1);
        const auto* end = digits;

        while (end - digits < 8 && (hex ? std::isxdigit ((unsigned char) *end) : std::isdigit ((unsigned char) *end)))
            ++end;

        if (end == digits || *end != ';')
            return true;
    }

    return false;
}

// XML allows each attribute once. The parser keeps a repeated one twice in the tree, which then restores the first value
// and saves the last, so such a text would not survive being saved and restored.
bool repeatsAPropertyName (const juce::ValueTree& tree)
{
    std::vector<const char*> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (repeatsAPropertyName (child))
            return true;

    return false;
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

    if (! isWellFormedUtf8 (static_cast<const unsigned char*> (text.getData()), textSize)
        || nestsDeeperThan (utf8, maxElementDepth)
        || holdsProcessingInstructionAfterDeclaration (utf8)
        || holdsAReferenceXmlDoesNotDefine (utf8))
        return {};

    const auto xmlText = juce::String::fromUTF8 (utf8, -1);
    const auto xml = juce::parseXML (xmlText);

    if (xml == nullptr || ! endsWithClosedRoot (xmlText, *xml))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.hasType (expectedRootType) && ! repeatsAPropertyName (tree) ? tree : juce::ValueTree();
}
