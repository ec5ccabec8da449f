#include "engine/InRangeParameters.h"

// JUCE's setValue stores a value and then calls these hooks, before it tells the listeners; the parameter tree reads the
// value back for the engine's block then. The base class's setValue is reached through AudioProcessorParameter, where it
// is public; its second call finds the value in range and changes nothing more.

void InRangeIntParameter::valueChanged (int newValue)
{
    // Only a NaN lands outside the range.
    if (newValue < getRange().getStart() || newValue > getRange().getEnd())
        static_cast<juce::AudioProcessorParameter&> (*this).setValue (0.0f);
}

void InRangeBoolParameter::valueChanged (bool newValue)
{
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
    const auto stored = parameter.getValue();

    if (! juce::exactlyEqual (stored, 0.0f) && ! juce::exactlyEqual (stored, 1.0f))
        parameter.setValue (newValue ? 1.0f : 0.0f);
}
