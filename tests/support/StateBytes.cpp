/*
 * Saves and restores a processor's state as bytes, and wraps or unwraps the text inside such a
 * block.
 */
#include "support/StateBytes.h"

#include <cstring>
#include <memory>

StateBytes saveState (QuorvelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return StateBytes (data, data + block.getSize());
}

void restoreState (QuorvelAudioProcessor& processor, const StateBytes& bytes)
{
    std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[bytes.size() + 1]);

    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());

    processor.setStateInformation (copy.get(), (int) bytes.size());
}

std::string xmlTextOf (const StateBytes& block)
{
    // Drops the 8-byte header (four marker bytes and the length) and the closing zero byte, so the
    // block must hold at least 9 bytes.
    return std::string (block.begin() + 8, block.end() - 1);
}

StateBytes blockFromXmlText (const std::string& text)
{
    StateBytes bytes (8 + text.size() + 1, 0);
    std::memcpy (bytes.data(), "VC2!", 4);
    std::memcpy (bytes.data() + 8, text.data(), text.size());

    // Writes the length low byte first: 300 characters gives 2C 01 00 00 at offsets 4 to 7.
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = static_cast<std::uint8_t> (text.size() >> (8 * i));

    return bytes;
}
