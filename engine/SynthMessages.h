#pragma once

#include "engine/CcParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The PRO-800 holds 400 presets: four banks (A to D) of 100 programs. */
inline constexpr int numPresetBanks = 4;
inline constexpr int programsPerBank = 100;
inline constexpr int numPresets = numPresetBanks * programsPerBank;

/** The low nibble of a channel message's status byte for a channel held as 1..16 (clamped, never refused). */
int statusChannelNibble (int midiChannel);

/** The control change that sets one synthesizer control to a parameter value, on the given channel. */
juce::MidiMessage makeParameterControlChange (const CcParameterSpec& row, float value, int midiChannel);

/** Bank select (controller 32 only; the synthesizer never needs controller 0). */
juce::MidiMessage makeBankSelect (int bank, int midiChannel);

juce::MidiMessage makeProgramChange (int program, int midiChannel);

/** The 12-byte system-exclusive request for the patch stored at a preset index (0..399); independent of the channel. */
juce::MidiMessage makePatchDumpRequest (int presetIndex);

/** bank × 100 + program. */
int presetIndexOf (int bank, int program);

/** The preset index delta places away from presetIndex, wrapping over all 400 presets in either direction. */
int presetIndexAfterStep (int presetIndex, int delta);

/** "A-00" to "D-99". */
juce::String presetLabel (int bank, int program);
