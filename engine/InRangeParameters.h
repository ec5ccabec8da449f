#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A whole-number parameter that holds its range's start when a host sets NaN.

    JUCE clamps every other value a host sets into the range, but rounds a NaN to a number of its own: 0, or a multiple of
    2^29 when the NaN carries a payload. The typed value then lies outside the range while the normalised value reads an
    end of it. The start is what a restore makes of a saved NaN too. Meant for ranges that start at 0 or above, as the
    engine's all do: a NaN rounded to 0 there is the start already or lies outside.
*/
class InRangeIntParameter : public juce::AudioParameterInt
{
public:
    using AudioParameterInt::AudioParameterInt;

protected:
    void valueChanged (int newValue) override;
};

/** An on/off parameter that holds exactly off or on, whatever a host sets: on from 0.5 up, as JUCE reads the value, and
    off for NaN. JUCE keeps the value as it comes, so the normalised value, the parameter tree and a save would otherwise
    carry it, and a restore makes off or on of it.
*/
class InRangeBoolParameter : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

protected:
    void valueChanged (bool newValue) override;
};
