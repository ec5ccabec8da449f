#include "engine/StepSequencer.h"

#include <cmath>

std::optional<int> stepForPpqPosition (double ppqPosition) noexcept
{
    const auto sixteenths = std::floor (ppqPosition * 4.0);

    // A host may report anything; an infinite or undefined position has no step.
    if (! std::isfinite (sixteenths))
        return std::nullopt;

    // fmod of a whole number is exact at every magnitude, where a cast to an integer type could overflow.
    const auto step = std::fmod (sixteenths, (double) numSequencerSteps);
    return (int) (step < 0.0 ? step + numSequencerSteps : step);
}

int advanceInternalStepClock (int& currentStep, double& samplesUntilNextStep, int numSamples, double sampleRate) noexcept
{
    samplesUntilNextStep -= numSamples;

    if (currentStep < 0 || samplesUntilNextStep <= 0.0)
    {
        currentStep = (currentStep + 1) % numSequencerSteps;
        samplesUntilNextStep += sampleRate * internalStepSeconds;
    }

    return currentStep;
}
