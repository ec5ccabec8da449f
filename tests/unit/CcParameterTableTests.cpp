/*
 * Tests the table of control-change parameters and the processor's parameter list built around it.
 * One parameterised test turns float values into the 0..127 values sent, rounding ties to even,
 * clamping, and mapping switches to fixed values. Other tests check the table's 41 distinct
 * entries, with knobs before switches, and that lookup finds only its identifiers. The last checks
 * all 60 processor parameters: the 41 from the table in order, then preset bank and program, the
 * sequencer switch and its 16 steps.
 */
#include "engine/CcParameterTable.h"
#include "engine/QuorvelAudioProcessor.h"
#include "support/CcParameterRow.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One conversion: the parameter, the value passed in and the control-change value expected back.
struct CcValueCase
{
    const char* parameterId;
    float value;
    int expected;
};

// Lets gtest print a failing case as its identifier and value rather than as raw bytes.
void PrintTo (const CcValueCase& c, std::ostream* os) { *os << c.parameterId << " at " << c.value; }

class ToCcValue : public testing::TestWithParam<CcValueCase> {};

// Builds each instance's name from the identifier and value, so a failure names its case.
std::string nameOf (const testing::TestParamInfo<CcValueCase>& info)
{
    return std::string (info.param.parameterId) + "_at_" + numberForTestName (info.param.value);
}
} // namespace

// The one table of the switch thresholds: the control change, the stored patch and the panel's levers share them.
TEST_P (ToCcValue, RoundsTiesToEvenClampsAndAppliesSwitchThresholds)
{
    const auto& c = GetParam();
    EXPECT_EQ (ccRow (c.parameterId).toCcValue (c.value), c.expected) << c.parameterId << " at " << c.value;
}

// Switches round first, then apply thresholds: 63.5 rounds to 64, so osca_saw sends 127, while
// 63.4 rounds to 63 and sends 0. The keyboard switch sends 0 up to 42, 64 from 43 to 84 and 127
// from 85, so 42.5 rounds to 42 and sends 0, and 84.5 rounds to 84 and sends 64.
INSTANTIATE_TEST_SUITE_P (Table, ToCcValue, testing::Values (
    // knob: rounding to nearest with ties to even, clamping to 0..127
    CcValueCase { "osca_freq", 0.0f, 0 },     CcValueCase { "osca_freq", 127.0f, 127 },
    CcValueCase { "osca_freq", 127.6f, 127 }, CcValueCase { "osca_freq", -3.0f, 0 },
    CcValueCase { "osca_freq", 63.5f, 64 },   CcValueCase { "osca_freq", 64.5f, 64 },
    CcValueCase { "osca_freq", 42.5f, 42 },   CcValueCase { "osca_freq", 1000.0f, 127 },
    // two-position switch: below 64 is down, 64 and above is up
    CcValueCase { "osca_saw", 63.0f, 0 },     CcValueCase { "osca_saw", 63.4f, 0 },
    CcValueCase { "osca_saw", 63.5f, 127 },   CcValueCase { "osca_saw", 64.0f, 127 },
    CcValueCase { "osca_saw", 127.0f, 127 },  CcValueCase { "lfo_dest_pwm", -1.0f, 0 },
    // the three-position keyboard-tracking switch
    CcValueCase { "vcf_keyboard", 42.0f, 0 },   CcValueCase { "vcf_keyboard", 42.5f, 0 },
    CcValueCase { "vcf_keyboard", 43.0f, 64 },  CcValueCase { "vcf_keyboard", 84.0f, 64 },
    CcValueCase { "vcf_keyboard", 84.5f, 64 },  CcValueCase { "vcf_keyboard", 85.0f, 127 },
    CcValueCase { "vcf_keyboard", 127.0f, 127 }, CcValueCase { "vcf_keyboard", 300.0f, 127 }),
    nameOf);

TEST (CcParameterTable, HoldsFortyOneDistinctControlsKnobsFirst)
{
    std::set<int> ccNumbers;
    std::set<std::string> ids;

    for (std::size_t i = 0; i < ccParameterTable.size(); ++i)
    {
        const auto& spec = ccParameterTable[i];
        // Rows 0 to 25 are knobs and rows 26 onward are switches.
        EXPECT_EQ (spec.isSwitch, i >= 26) << spec.parameterId;
        EXPECT_EQ (spec.maxValue, 127);
        ccNumbers.insert (spec.ccNumber);
        ids.insert (spec.parameterId);
    }

    // Sets drop duplicates, so 41 entries in each show no controller number or identifier repeats.
    EXPECT_EQ (ccNumbers.size(), 41u);
    EXPECT_EQ (ids.size(), 41u);
    EXPECT_STREQ (ccParameterTable.front().parameterId, "master_tune");
    EXPECT_EQ (ccParameterTable.front().ccNumber, 3);
    EXPECT_STREQ (ccParameterTable[25].parameterId, "noise");
    EXPECT_EQ (ccParameterTable[25].ccNumber, 37);
    EXPECT_STREQ (ccParameterTable.back().parameterId, "lfo_dest_pwm");
    EXPECT_EQ (ccParameterTable.back().ccNumber, 76);
    EXPECT_STREQ (ccRow ("oscb_sync").displayName, "Osc A Sync");
    EXPECT_EQ (ccRow ("vcf_keyboard").ccNumber, 60);
}

TEST (CcParameterTable, LookupFindsOnlyTableIdentifiers)
{
    // Parameters outside the table, an identifier in the wrong case and the empty string all find
    // nothing, so lookup matches case.
    for (const auto* id : { "preset_bank", "preset_program", "seq_enabled", "seq_step_1", "OSCA_FREQ", "" })
        EXPECT_EQ (findCcParameter (id), nullptr) << id;
}

TEST (ParameterLayout, HasSixtyParametersInOrderWithTheirRangesAndDefaults)
{
    QuorvelAudioProcessor processor;
    const auto& params = processor.getParameters();
    // 60 parameters: the 41 from the table, preset bank, preset program, the sequencer switch and
    // 16 steps.
    ASSERT_EQ (params.size(), 60);

    auto idOf = [&] (int index) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[index])->paramID; };

    for (int i = 0; i < 41; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterInt*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, ccParameterTable[(std::size_t) i].parameterId);
        EXPECT_EQ (p->name, ccParameterTable[(std::size_t) i].displayName);
        EXPECT_EQ (p->getRange().getStart(), 0);
        EXPECT_EQ (p->getRange().getEnd(), 127);
        EXPECT_EQ (p->get(), 0);
    }

    struct Expected { int index; const char* id; const char* name; int low, high, initial; };
    for (const auto& e : { Expected { 41, "preset_bank", "Preset Bank", 0, 3, 0 },
                           Expected { 42, "preset_program", "Preset Program", 0, 99, 0 },
                           Expected { 44, "seq_step_1", "Sequencer Step 1", 24, 96, 48 },
                           Expected { 59, "seq_step_16", "Sequencer Step 16", 24, 96, 48 } })
    {
        auto* p = dynamic_cast<juce::AudioParameterInt*> (params[e.index]);
        ASSERT_NE (p, nullptr) << e.id;
        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->name, e.name);
        EXPECT_EQ (p->getRange().getStart(), e.low);
        EXPECT_EQ (p->getRange().getEnd(), e.high);
        EXPECT_EQ (p->get(), e.initial);
    }

    auto* sequencerSwitch = dynamic_cast<juce::AudioParameterBool*> (params[43]);
    ASSERT_NE (sequencerSwitch, nullptr);
    EXPECT_EQ (sequencerSwitch->paramID, "seq_enabled");
    EXPECT_EQ (sequencerSwitch->name, "Sequencer Enabled");
    EXPECT_FALSE (sequencerSwitch->get());

    // The steps sit at indices 44 to 59, right after the sequencer switch at 43.
    for (int step = 1; step <= 16; ++step)
        EXPECT_EQ (idOf (43 + step), "seq_step_" + juce::String (step));

    // Every parameter, of whichever kind, is automatable, not a meta parameter, unlabelled and has
    // version hint 1.
    for (auto* p : params)
    {
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getVersionHint(), 1);
    }
}
