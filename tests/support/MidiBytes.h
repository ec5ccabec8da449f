#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <vector>

/** A MIDI message as its bytes, so that expectations can be written as literals and failures print byte by byte. */
using MidiBytes = std::vector<int>;

inline MidiBytes bytesOf (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return MidiBytes (data, data + message.getRawDataSize());
}

inline std::vector<MidiBytes> bytesOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<MidiBytes> result;

    for (const auto& message : messages)
        result.push_back (bytesOf (message));

    return result;
}

/** The message that the bytes spell. */
inline juce::MidiMessage messageOf (const MidiBytes& bytes)
{
    const std::vector<juce::uint8> raw (bytes.begin(), bytes.end());
    return juce::MidiMessage (raw.data(), (int) raw.size());
}

/** The patch-dump request, with the preset index given as the request carries it: two 7-bit bytes, low first. */
inline MidiBytes patchDumpRequestBytes (int indexLow, int indexHigh)
{
    return { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, indexLow, indexHigh, 0xf7 };
}

/** What selecting a preset sends on a channel (1..16), spelled out: bank select, program change, and the patch-dump request
    with the preset index as its two 7-bit bytes, low first. */
inline std::vector<MidiBytes> presetMessages (int bank, int program, int indexLow, int indexHigh, int channel = 1)
{
    const auto nibble = channel - 1;
    return { { 0xb0 | nibble, 0x20, bank }, { 0xc0 | nibble, program }, patchDumpRequestBytes (indexLow, indexHigh) };
}

/** The second list of messages after the first, as one list: what two selections in a row send. */
inline std::vector<MidiBytes> concatenated (std::vector<MidiBytes> first, const std::vector<MidiBytes>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

/** What sending every control gives, spelled out: one control change per control, in the table's order, with the given
    status byte; each at 0 unless its controller number is listed with a value. */
inline std::vector<MidiBytes> sendAllMessages (int status, const std::map<int, int>& valueOfController)
{
    // The 26 knobs, then the 15 switches.
    static const int controllersInTableOrder[] { 3,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                 25, 26, 27, 28, 29, 30, 37, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 60, 65,
                                                 74, 75, 76 };
    std::vector<MidiBytes> messages;

    for (const auto controller : controllersInTableOrder)
    {
        const auto found = valueOfController.find (controller);
        messages.push_back ({ status, controller, found != valueOfController.end() ? found->second : 0 });
    }

    return messages;
}
