/*
 * Holds the fixed table of controls and their control change numbers, turns a parameter value into
 * a control change data byte, and looks up a row by identifier. toCcValue rounds and clamps the
 * value. For switches, it also snaps the value to a lever position through the header's inline
 * helpers, so the byte sent matches the thresholds that a stored patch and the panel use.
 * findCcParameter returns a pointer into the table itself, which lives for the whole program.
 */
#include "engine/CcParameterTable.h"

#include <juce_core/juce_core.h>

#include <cstring>

// Each row holds the identifier, display name, control change number, whether the control is a
// switch, and the maximum value. Knobs come first and switches after, matching the header's panel
// order.
const std::array<CcParameterSpec, numCcParameters> ccParameterTable {{
    { "master_tune",     "Master Tune",              3,  false, 127 },
    { "main_volume",     "Main Volume",              7,  false, 127 },
    { "osca_freq",       "Osc A Frequency",          8,  false, 127 },
    { "osca_volume",     "Osc A Volume",             9,  false, 127 },
    { "osca_pw",         "Osc A Pulse Width",        10, false, 127 },
    { "oscb_freq",       "Osc B Frequency",          11, false, 127 },
    { "oscb_volume",     "Osc B Volume",             12, false, 127 },
    { "oscb_pw",         "Osc B Pulse Width",        13, false, 127 },
    { "oscb_fine",       "Osc B Fine",               14, false, 127 },
    { "vcf_freq",        "VCF Cutoff",               15, false, 127 },
    { "vcf_reso",        "VCF Resonance",            16, false, 127 },
    { "vcf_env_amount",  "VCF Env Amount",           17, false, 127 },
    { "vcf_release",     "VCF Release",              18, false, 127 },
    { "vcf_sustain",     "VCF Sustain",              19, false, 127 },
    { "vcf_decay",       "VCF Decay",                20, false, 127 },
    { "vcf_attack",      "VCF Attack",               21, false, 127 },
    { "vca_release",     "VCA Release",              22, false, 127 },
    { "vca_sustain",     "VCA Sustain",              23, false, 127 },
    { "vca_decay",       "VCA Decay",                24, false, 127 },
    { "vca_attack",      "VCA Attack",               25, false, 127 },
    { "pmod_filter_env", "Poly-Mod Filter Env",      26, false, 127 },
    { "pmod_oscb",       "Poly-Mod Osc B",           27, false, 127 },
    { "lfo_freq",        "LFO Frequency",            28, false, 127 },
    { "lfo_amount",      "LFO Amount",               29, false, 127 },
    { "glide",           "Glide",                    30, false, 127 },
    { "noise",           "Noise",                    37, false, 127 },
    { "osca_saw",        "Osc A Saw",                48, true,  127 },
    { "osca_tri",        "Osc A Triangle",           49, true,  127 },
    { "osca_square",     "Osc A Pulse/Square",       50, true,  127 },
    { "oscb_saw",        "Osc B Saw",                51, true,  127 },
    { "oscb_tri",        "Osc B Triangle",           52, true,  127 },
    { "oscb_square",     "Osc B Pulse/Square",       53, true,  127 },
    { "oscb_sync",       "Osc A Sync",               54, true,  127 },
    { "pmod_freq_a",     "Poly-Mod Freq A",          55, true,  127 },
    { "pmod_vcf",        "Poly-Mod Filter",          56, true,  127 },
    { "lfo_shape",       "LFO Shape",                57, true,  127 },
    { "vcf_keyboard",    "VCF Keyboard",             60, true,  127 },
    { "unison",          "Unison Track",             65, true,  127 },
    { "lfo_dest_freq",   "LFO Dest Frequency A-B",   74, true,  127 },
    { "lfo_dest_filter", "LFO Dest Filter",          75, true,  127 },
    { "lfo_dest_pwm",    "LFO Dest Pulse Width A-B", 76, true,  127 },
}};

int CcParameterSpec::toCcValue (float value) const
{
    // Rounds to the nearest whole number, then clamps: 127.6 gives 127 and -3 gives 0.
    const auto v = juce::jlimit (0, 127, juce::roundToInt (static_cast<double> (value)));

    if (! isSwitch)
        return v;

    // The filter's keyboard tracking is the panel's one three-position lever.
    const auto numPositions = std::strcmp (parameterId, "vcf_keyboard") == 0 ? 3 : 2;
    // A two-position switch sends only 0 or 127: 63.4 rounds to 63, which is position 0 and byte
    // 0, while 64 is position 1 and byte 127. On the three-position lever, 50 gives position 1 and
    // byte 64.
    return switchValueForPosition (switchPositionForValue (v, numPositions), numPositions);
}

const CcParameterSpec* findCcParameter (const char* parameterId)
{
    // Compares by content with strcmp, so parameterId must not be null; a duplicate identifier
    // would never be reached past its first row.
    for (const auto& row : ccParameterTable)
        if (std::strcmp (row.parameterId, parameterId) == 0)
            return &row;

    return nullptr;
}
