#pragma once

#include "engine/QuorvelAudioProcessor.h"
#include "support/MidiBytes.h"

#include <cstdint>
#include <vector>

/** Processes one silent block with the transport stopped and returns, in order, the MIDI the engine hands the host in it. */
std::vector<MidiBytes> takeHostMidi (QuorvelAudioProcessor& processor);

/** Sets a parameter to a value in its own range, as a host or the panel does. */
void setParameterValue (QuorvelAudioProcessor& processor, const juce::String& parameterId, float value);

float parameterValue (const QuorvelAudioProcessor& processor, const juce::String& parameterId);

/** All 60 parameter values, in layout order. */
std::vector<float> allParameterValues (const QuorvelAudioProcessor& processor);
