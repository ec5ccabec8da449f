#include "engine/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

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

    // Copied with a zero after it: the UTF-8 decoder may look one byte past a sequence cut short by a truncated block.
    juce::MemoryBlock text (bytes + headerSize, (size_t) juce::jmin (textLength, sizeInBytes - headerSize));
    text.append ("\0", 1);

    const auto xmlText = juce::String::fromUTF8 (static_cast<const char*> (text.getData()), -1);
    const auto xml = juce::parseXML (xmlText);

    if (xml == nullptr || ! endsWithClosedRoot (xmlText, *xml))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.hasType (expectedRootType) ? tree : juce::ValueTree();
}
