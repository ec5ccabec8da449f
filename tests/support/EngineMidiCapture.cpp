/*
 * Drives the engine from tests: it captures the MIDI that one processed block hands the host, with
 * a stopped transport swapped in for that block only, and sets or reads parameters in each
 * parameter's own range.
 */
#include "support/EngineMidiCapture.h"

namespace
{
/** A transport that is stopped, as the standalone program's is: the sequencer stays silent in the captured block. */
struct StoppedPlayHead final : juce::AudioPlayHead
{
    // A default PositionInfo reports the transport as not playing.
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo{}; }
};
} // namespace

std::vector<MidiBytes> takeHostMidi (QuorvelAudioProcessor& processor)
{
    StoppedPlayHead stoppedTransport;
    auto* previousPlayHead = processor.getPlayHead();
    processor.setPlayHead (&stoppedTransport);

    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    // The previous play head comes back right after the block, so later processing sees the host's
    // transport again.
    processor.setPlayHead (previousPlayHead);

    std::vector<MidiBytes> messages;

    for (const auto metadata : midi)
        messages.push_back (bytesOf (metadata.getMessage()));

    return messages;
}

void setParameterValue (QuorvelAudioProcessor& processor, const juce::String& parameterId, float value)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    jassert (parameter != nullptr);
    // The value, in the parameter's own range, is normalised first, because the host-facing setter
    // takes 0 to 1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float parameterValue (const QuorvelAudioProcessor& processor, const juce::String& parameterId)
{
    return processor.parameters.getRawParameterValue (parameterId)->load();
}

std::vector<float> allParameterValues (const QuorvelAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

    return values;
}
