/*
 * Checks the two helpers that pair a MIDI output with its input. normaliseMidiPortName reduces a
 * name to a comparable key. findMatchingMidiInput returns the index of the paired input, or -1. It
 * first looks for an exact identifier or case-insensitive name match, and only then for an equal
 * normalised name.
 */
#include "engine/MidiPortNames.h"

#include <gtest/gtest.h>

namespace
{
// Builds a device description from a name and an identifier, to keep the case tables short.
juce::MidiDeviceInfo port (const char* name, const char* identifier)
{
    return juce::MidiDeviceInfo (name, identifier);
}
} // namespace

TEST (MidiPortNames, NormalisingRemovesCaseDirectionWordsAndPunctuationInOrder)
{
    struct Case { const char* name; const char* normalised; };
    // The name is lowercased and direction words are removed in a fixed order; then everything but
    // a..z and digits is dropped. For example "MIDIOUT2 (PRO 800)" loses "midiout" to become "2
    // (pro 800)", then "2pro800". A bare "out" or "in" stays, as in "synthout".
    const Case cases[] {
        { "MIDIOUT2 (PRO 800)",  "2pro800" },
        { "MIDIIN2 (PRO 800)",   "2pro800" },
        { "PRO 800 MIDI Output", "pro800" },
        { "PRO 800 MIDI Input",  "pro800" },
        { "Port Output 1",       "port1" },
        { "Port Input 1",        "port1" },
        { "Synth Out",           "synthout" },
        { "Synth In",            "synthin" },
        { "USB MIDI Interface",  "usbterface" },   // "midi in" goes first, even inside a word
        { "MIDIINPUT",           "put" },          // "midiin" goes before "input"
        { "A-1 MIDI Out",        "a1" },
        { "Größe Ü-Bus 3",       "grebus3" },      // letters outside a..z are dropped
        { "",                    "" },
    };

    // fromUTF8 makes the non-ASCII letters reach the function as real characters rather than as
    // separate bytes.
    for (const auto& c : cases)
        EXPECT_EQ (normaliseMidiPortName (juce::String::fromUTF8 (c.name)), c.normalised) << c.name;
}

TEST (MidiPortNames, FirstPassPairsByIdentifierOrNameInListOrder)
{
    const auto output = port ("PRO 800", "out-7");

    struct Case { const char* what; juce::Array<juce::MidiDeviceInfo> inputs; int expected; };
    // The output is "PRO 800" with identifier out-7. The first match in list order wins, whichever
    // kind it is.
    const Case cases[] {
        { "same name in other case",
          { port ("Keyboard", "in-1"), port ("pro 800", "in-2") }, 1 },
        { "same identifier",
          { port ("Keyboard", "in-1"), port ("Something else", "out-7") }, 1 },
        { "name match listed before identifier match wins",
          { port ("PRO 800", "in-3"), port ("Other", "out-7") }, 0 },
        { "identifier match listed before name match wins",
          { port ("Other", "out-7"), port ("PRO 800", "in-3") }, 0 },
        { "first pass beats a normalised match listed earlier",
          { port ("PRO 800 MIDI In", "in-1"), port ("PRO 800", "in-2") }, 1 },
        { "no inputs", {}, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findMatchingMidiInput (output, c.inputs), c.expected) << c.what;
}

TEST (MidiPortNames, SecondPassPairsByNormalisedNameOfMoreThanTwoCharacters)
{
    struct Case { const char* output; juce::Array<juce::MidiDeviceInfo> inputs; int expected; };
    // These outputs have no first-pass match. "MIDIOUT2 (PRO 800)" and "MIDIIN2 (PRO 800)" both
    // give "2pro800", so index 1 wins. Keys of two characters or fewer, like "a1" or an empty one,
    // never pair.
    const Case cases[] {
        { "MIDIOUT2 (PRO 800)", { port ("MIDIIN3 (PRO 800)", "a"), port ("MIDIIN2 (PRO 800)", "b") }, 1 },
        { "Port Output 1",      { port ("Port Input 2", "a"), port ("Port Input 1", "b") }, 1 },
        { "PRO 800 MIDI Output", { port ("PRO 800 MIDI Input", "a"), port ("pro-800 input", "b") }, 0 },
        { "Synth Out",          { port ("Synth In", "a") }, -1 },
        { "A-1 MIDI Out",       { port ("A-1 MIDI In", "a") }, -1 },      // "a1" is too short to trust
        { "MIDI Out",           { port ("MIDI In", "a") }, -1 },          // nothing left at all
        { "Port Output 1",      {}, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findMatchingMidiInput (port (c.output, "out"), c.inputs), c.expected) << c.output;
}
