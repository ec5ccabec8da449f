#include "engine/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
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

    if (! juce::CharPointer_UTF8::isValidString (utf8, textSize) || nestsDeeperThan (utf8, maxElementDepth)
        || holdsProcessingInstructionAfterDeclaration (utf8))
        return {};

    const auto xmlText = juce::String::fromUTF8 (utf8, -1);
    const auto xml = juce::parseXML (xmlText);

    if (xml == nullptr || ! endsWithClosedRoot (xmlText, *xml))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.hasType (expectedRootType) && ! repeatsAPropertyName (tree) ? tree : juce::ValueTree();
}
