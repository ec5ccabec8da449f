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

inline constexpr std::size_t numCcParameters = 41;

/** The 41 controls in panel order: 26 knobs, then 15 switches. Everything that walks the controls uses this order. */
extern const std::array<CcParameterSpec, numCcParameters> ccParameterTable;

/** The first row whose identifier matches exactly, or nullptr. */
const CcParameterSpec* findCcParameter (const char* parameterId);
