// Whatever value a host sets, every parameter holds one that the parameter's own readings, the engine's block and a copy
// restored from a save agree on.
#include "engine/QuorvelAudioProcessor.h"
#include "support/StateBytes.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

namespace
{
float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

struct HostValue
{
    const char* name;
    float value;
    float normalisedHeld;   // NaN and -infinity hold the range's start, +infinity its end, the rest the nearer end
};

const HostValue hostValues[] {
    { "NaN",                      std::numeric_limits<float>::quiet_NaN(), 0.0f },
    { "NaN bits 7fc00001",        floatWithBits (0x7fc00001u),             0.0f },
    { "NaN bits ffc00007",        floatWithBits (0xffc00007u),             0.0f },
    { "plus infinity",            std::numeric_limits<float>::infinity(),  1.0f },
    { "minus infinity",           -std::numeric_limits<float>::infinity(), 0.0f },
    { "minus 0.5",                -0.5f,                                   0.0f },
    { "1.5",                      1.5f,                                    1.0f },
    { "1e30",                     1.0e30f,                                 1.0f },
    { "minus 1e30",               -1.0e30f,                                0.0f },
};

void PrintTo (const HostValue& hostValue, std::ostream* os) { *os << hostValue.name; }

// The two ways a host's value reaches a parameter: JUCE's VST3 wrapper calls setValueNotifyingHost, some of its other
// wrappers call setValue and then tell the listeners.
enum class HostPath { setValueThenListeners, setValueNotifyingHost };

const char* nameOf (HostPath path)
{
    return path == HostPath::setValueThenListeners ? "SetValueThenListeners" : "SetValueNotifyingHost";
}

void PrintTo (HostPath path, std::ostream* os) { *os << nameOf (path); }

void setFromHost (juce::AudioProcessorParameter& parameter, float value, HostPath path)
{
    if (path == HostPath::setValueThenListeners)
    {
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }
    else
    {
        parameter.setValueNotifyingHost (value);
    }
}

/** What the parameter's own type reads: its whole number, or 0 and 1 for off and on. */
float typedReading (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* whole = dynamic_cast<const juce::AudioParameterInt*> (&parameter))
        return (float) whole->get();

    if (const auto* onOff = dynamic_cast<const juce::AudioParameterBool*> (&parameter))
        return onOff->get() ? 1.0f : 0.0f;

    ADD_FAILURE() << "neither a whole-number nor an on/off parameter";
    return std::numeric_limits<float>::quiet_NaN();
}

class HostParameterValue : public testing::TestWithParam<std::tuple<HostPath, HostValue>> {};
} // namespace

TEST_P (HostParameterValue, ReadsTheSameInTheParameterTheBlockAndARestoredCopy)
{
    const auto [path, hostValue] = GetParam();

    QuorvelAudioProcessor engine;
    const auto& parameters = engine.getParameters();
    ASSERT_EQ (parameters.size(), 60);

    // From the middle, so that holding on to the old value shows at either end.
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (0.5f);

    for (auto* parameter : parameters)
        setFromHost (*parameter, hostValue.value, path);

    QuorvelAudioProcessor restored;
    restoreState (restored, saveState (engine));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*parameters[i]);
        const auto& id = parameter.paramID;
        SCOPED_TRACE (id);

        const auto held = parameter.convertFrom0to1 (hostValue.normalisedHeld);
        EXPECT_EQ (parameter.getValue(), hostValue.normalisedHeld);
        EXPECT_EQ (typedReading (parameter), held);
        EXPECT_EQ (engine.parameters.getRawParameterValue (id)->load(), held) << "read by the block";

        auto& restoredParameter = *restored.getParameters()[i];
        EXPECT_EQ (restoredParameter.getValue(), hostValue.normalisedHeld) << "restored";
        EXPECT_EQ (typedReading (restoredParameter), held) << "restored";
        EXPECT_EQ (restored.parameters.getRawParameterValue (id)->load(), held) << "restored, read by the block";
    }
}

INSTANTIATE_TEST_SUITE_P (AllParameters, HostParameterValue,
                          testing::Combine (testing::Values (HostPath::setValueThenListeners, HostPath::setValueNotifyingHost),
                                            testing::ValuesIn (hostValues)),
                          [] (const auto& info)
                          {
                              return std::string (nameOf (std::get<0> (info.param))) + "_"
                                   + testNameFrom (std::get<1> (info.param).name);
                          });

// A fraction in 0..1 is a position of the switch too: it holds off or on as the parameter reads it, as a restore makes it.
TEST (HostParameterValue, TheSequencerSwitchHoldsOffOrOnForAFractionAsARestoredCopyDoes)
{
    for (const auto& [value, on] : { std::pair { 0.3f, false }, std::pair { 0.4999f, false }, std::pair { 0.5f, true }, std::pair { 0.7f, true } })
    {
        SCOPED_TRACE (value);
        QuorvelAudioProcessor engine;
        auto& parameter = *engine.parameters.getParameter ("seq_enabled");
        parameter.setValueNotifyingHost (value);

        QuorvelAudioProcessor restored;
        restoreState (restored, saveState (engine));

        for (auto* copy : { &engine, &restored })
        {
            EXPECT_EQ (copy->parameters.getParameter ("seq_enabled")->getValue(), on ? 1.0f : 0.0f);
            EXPECT_EQ (copy->parameters.getRawParameterValue ("seq_enabled")->load(), on ? 1.0f : 0.0f) << "read by the block";
        }
    }
}
