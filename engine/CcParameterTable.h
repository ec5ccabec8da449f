#pragma once

#include <array>
#include <cstddef>

/** One synthesizer control: its parameter, its name and the control change the PRO-800 listens to. */
struct CcParameterSpec
{
    const char* parameterId;
    const char* displayName;
    int ccNumber;
    bool isSwitch;
    int maxValue;

    /** Turns a parameter value (0..127, unnormalised) into the data byte of this control's control change. */
    int toCcValue (float value) const;
};

/** The lever position (0 = down) that a control value (0..127) selects on a switch of two or three positions. Every
    switch's control change, its byte in a stored patch and its lever on the panel go by these thresholds. */
constexpr int switchPositionForValue (int value, int numPositions) noexcept
{
    if (numPositions == 3)
        return value <= 42 ? 0 : (value <= 84 ? 1 : 2);

    return value < 64 ? 0 : 1;
}

/** The control value of a switch position: 0 and 127 for two positions, 0, 64 and 127 for three. */
constexpr int switchValueForPosition (int position, int numPositions) noexcept
{
    if (numPositions == 3)
        return position == 0 ? 0 : (position == 1 ? 64 : 127);

    return position == 0 ? 0 : 127;
}

inline constexpr std::size_t numCcParameters = 41;

/** The 41 controls in panel order: 26 knobs, then 15 switches. Everything that walks the controls uses this order. */
extern const std::array<CcParameterSpec, numCcParameters> ccParameterTable;

/** The first row whose identifier matches exactly, or nullptr. */
const CcParameterSpec* findCcParameter (const char* parameterId);
