#pragma once

#include <optional>

inline constexpr int numSequencerSteps = 16;

/** Length of one step of the internal clock: a sixteenth note at 120 beats a minute. */
inline constexpr double internalStepSeconds = 0.125;

inline constexpr int sequencerNoteVelocity = 100;

/** The notes a step can play, and the note of a fresh step; also played for a step whose parameter is missing. */
inline constexpr int lowestSequencerNote = 24;
inline constexpr int highestSequencerNote = 96;
inline constexpr int defaultSequencerNote = 48;

/** The step (0..15) that a musical position in quarter notes falls on, counting sixteenths from 0; negative positions count
    back from step 15. Nothing for a position that is not a finite number. */
std::optional<int> stepForPpqPosition (double ppqPosition) noexcept;

/** Advances the internal clock by one block and returns the current step. The clock moves at most one step per block; a step
    starts in the block during which its countdown reaches zero, and the remainder carries over to the next step. */
int advanceInternalStepClock (int& currentStep, double& samplesUntilNextStep, int numSamples, double sampleRate) noexcept;
