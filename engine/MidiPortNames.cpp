/*
 * Pairs a MIDI output port with its input port by identifier or name. Failing that, it compares
 * names with the direction words and all punctuation removed.
 */
#include "engine/MidiPortNames.h"

juce::String normaliseMidiPortName (juce::String portName)
{
    // Longer words before the shorter ones they contain.
    static const char* const directionWords[] { "midi input", "midi output", "midi in", "midi out",
                                                "midiin", "midiout", "input", "output" };

    portName = portName.toLowerCase();

    // Words are removed in list order, so "synth midi input" becomes "synth " and then "synth".
    // With "midi in" removed first, the same name would leave "synthput".
    for (const auto* word : directionWords)
        portName = portName.replace (word, "");

    return portName.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

int findMatchingMidiInput (const juce::MidiDeviceInfo& output, const juce::Array<juce::MidiDeviceInfo>& inputs)
{
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i].identifier == output.identifier || inputs[i].name.equalsIgnoreCase (output.name))
            return i;

    const auto outputName = normaliseMidiPortName (output.name);

    // Too short a remainder ("a1") would pair unrelated devices.
    if (outputName.length() <= 2)
        return -1;

    for (int i = 0; i < inputs.size(); ++i)
        if (normaliseMidiPortName (inputs[i].name) == outputName)
            return i;

    return -1;
}
