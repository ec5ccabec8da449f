#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** A port name with case, the words for input and output and all but letters a..z and digits removed,
    so that a device's output and input port names compare equal. */
juce::String normaliseMidiPortName (juce::String portName);

/** The index in inputs of the input port that belongs to the given output port, or -1.
    First the first input with the same identifier or the same name (ignoring case); only when there is none,
    the first input whose normalised name equals the output's, provided that has more than two characters. */
int findMatchingMidiInput (const juce::MidiDeviceInfo& output, const juce::Array<juce::MidiDeviceInfo>& inputs);
