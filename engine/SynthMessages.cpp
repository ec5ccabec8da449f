/*
 * Builds the MIDI messages sent to the synthesizer (parameter control changes, bank select,
 * program change and the patch dump request) and does the preset index arithmetic and labels. Each
 * channel message ORs its status byte with the nibble from statusChannelNibble and masks its data
 * bytes to 7 bits.
 */
#include "engine/SynthMessages.h"

#include "engine/PatchDump.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Clamps rather than refuses, so 0 or less gives 0 and 20 gives 15.
int statusChannelNibble (int midiChannel)
{
    return juce::jlimit (0, 15, midiChannel - 1);
}

juce::MidiMessage makeParameterControlChange (const CcParameterSpec& row, float value, int midiChannel)
{
    return juce::MidiMessage (0xb0 | statusChannelNibble (midiChannel),
                              row.ccNumber & 0x7f,
                              row.toCcValue (value) & 0x7f,
                              0.0);
}

juce::MidiMessage makeBankSelect (int bank, int midiChannel)
{
    return juce::MidiMessage (0xb0 | statusChannelNibble (midiChannel), 32, bank & 0x7f, 0.0);
}

juce::MidiMessage makeProgramChange (int program, int midiChannel)
{
    return juce::MidiMessage (0xc0 | statusChannelNibble (midiChannel), program & 0x7f, 0.0);
}

juce::MidiMessage makePatchDumpRequest (int presetIndex)
{
    // The header, the request command, the preset index as two 7-bit bytes (low first), and the end of the exclusive.
    std::array<std::uint8_t, patchDumpSysExHeader.size() + 4> bytes {};
    // std::copy returns the place after the header, where the request bytes follow. For index 399
    // they are 15 (399 & 0x7f) and then 3 (399 >> 7).
    auto next = std::copy (patchDumpSysExHeader.begin(), patchDumpSysExHeader.end(), bytes.begin());
    *next++ = patchDumpRequestCommand;
    *next++ = static_cast<std::uint8_t> (presetIndex & 0x7f);
    *next++ = static_cast<std::uint8_t> ((presetIndex >> 7) & 0x7f);
    *next = 0xf7;

    return juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
}

int presetIndexOf (int bank, int program)
{
    // No range check here: bank 2, program 5 gives 205.
    return bank * programsPerBank + program;
}

int presetIndexAfterStep (int presetIndex, int delta)
{
    // 64-bit and a floored remainder, so any delta wraps instead of overflowing or going negative.
    const auto wrapped = (static_cast<long long> (presetIndex) + delta) % numPresets;
    // Starting at 0 with a delta of -1 gives -1 % 400 = -1, plus 400 = 399.
    return static_cast<int> (wrapped < 0 ? wrapped + numPresets : wrapped);
}

juce::String presetLabel (int bank, int program)
{
    // Bank 0, program 7 gives "A-07", with the program padded to two digits.
    return juce::String::charToString (static_cast<juce::juce_wchar> ('A' + bank))
         + "-" + juce::String (program).paddedLeft ('0', 2);
}
