#pragma once

// Whether what an engine saves right after a restore holds all that the restored state held: the tree the restore
// accepted, with the engine's own settings written over it. Header only, so that the state fuzz target judges by it too.

#include "engine/QuorvelAudioProcessor.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace savedstate
{
inline std::string describe (const juce::var& value)
{
    if (const auto* bytes = value.getBinaryData())
        return "binary data of " + std::to_string (bytes->getSize()) + " bytes";

    return "\"" + value.toString().toStdString() + "\"";
}

inline bool holdsTheSameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // An empty block has no data at all, which memcmp (inside MemoryBlock's own comparison too) must not be handed.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

inline bool isSameValue (const juce::var& a, const juce::var& b)
{
    const auto* bytesA = a.getBinaryData();
    const auto* bytesB = b.getBinaryData();

    if (bytesA != nullptr || bytesB != nullptr)
        return bytesA != nullptr && bytesB != nullptr && holdsTheSameBytes (*bytesA, *bytesB);

    return a.toString() == b.toString();
}

/** The first difference between two trees' properties in order, leaving out the one named `skipped`; empty where none. */
inline std::string differenceInProperties (const juce::ValueTree& expected, const juce::ValueTree& actual, const std::string& where,
                                           const juce::Identifier& skipped = {})
{
    std::vector<juce::Identifier> namesExpected, namesActual;

    for (int i = 0; i < expected.getNumProperties(); ++i)
        if (expected.getPropertyName (i) != skipped)
            namesExpected.push_back (expected.getPropertyName (i));

    for (int i = 0; i < actual.getNumProperties(); ++i)
        if (actual.getPropertyName (i) != skipped)
            namesActual.push_back (actual.getPropertyName (i));

    if (namesExpected != namesActual)
        return where + ": the properties are not the same names in the same order";

    for (const auto& name : namesExpected)
        if (! isSameValue (expected[name], actual[name]))
            return where + ": property " + name.toString().toStdString() + " is " + describe (actual[name]) + ", not "
                 + describe (expected[name]);

    return {};
}

/** The first difference between two trees; empty where they are the same. */
inline std::string differenceBetween (const juce::ValueTree& expected, const juce::ValueTree& actual, const std::string& where)
{
    if (expected.getType() != actual.getType())
        return where + ": type " + actual.getType().toString().toStdString() + ", not " + expected.getType().toString().toStdString();

    if (auto difference = differenceInProperties (expected, actual, where); ! difference.empty())
        return difference;

    if (expected.getNumChildren() != actual.getNumChildren())
        return where + ": " + std::to_string (actual.getNumChildren()) + " children, not " + std::to_string (expected.getNumChildren());

    for (int i = 0; i < expected.getNumChildren(); ++i)
        if (auto difference = differenceBetween (expected.getChild (i), actual.getChild (i), where + "/" + std::to_string (i));
            ! difference.empty())
            return difference;

    return {};
}

/** Whether a saved value gives the parameter the value it holds: its child may keep a restored text the parameter reads
    differently (a number out of its range), where the value did not change since. */
inline bool givesTheParameterItsValue (const juce::var& saved, const juce::RangedAudioParameter& parameter, float value)
{
    const auto taken = parameter.convertFrom0to1 (parameter.convertTo0to1 ((float) saved));
    return juce::exactlyEqual (taken, value);
}

/** The first way in which `saved`, read from a save right after `engine` restored `accepted`, differs from `accepted` beyond
    the engine's own settings that the save writes over it: the port and channel on the root, each parameter's value in the
    child the parameter tree takes it from (the last whose id names it), and a child for each parameter the state had none
    for. Empty when the state came back whole. */
inline std::string differenceFromTheRestoredState (const juce::ValueTree& accepted, const juce::ValueTree& saved,
                                                   QuorvelAudioProcessor& engine)
{
    if (! saved.isValid())
        return "the save is not read back";

    // The root's properties in their order, the port and channel written in place or added after them.
    juce::ValueTree expectedRoot (accepted.getType());
    expectedRoot.copyPropertiesFrom (accepted, nullptr);
    expectedRoot.setProperty ("midiOutput", engine.getMidiOutputIdentifier(), nullptr);
    expectedRoot.setProperty ("midiChannel", juce::String (engine.midiChannel.load()), nullptr);

    if (saved.getType() != accepted.getType())
        return "the root's type differs";

    if (auto difference = differenceInProperties (expectedRoot, saved, "root"); ! difference.empty())
        return difference;

    std::map<const juce::RangedAudioParameter*, int> childOfParameter;

    for (int i = 0; i < accepted.getNumChildren(); ++i)
        if (const auto& id = accepted.getChild (i)["id"]; id.isString())
            if (auto* parameter = engine.parameters.getParameter (id.toString()))
                childOfParameter[parameter] = i;

    const auto valueOf = [&engine] (const juce::RangedAudioParameter& parameter)
    {
        return engine.parameters.getRawParameterValue (parameter.paramID)->load();
    };

    const auto differenceInValue = [&] (const juce::ValueTree& child, const juce::RangedAudioParameter& parameter, const std::string& where)
    {
        const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());

        if (child.hasProperty ("value") ? ! givesTheParameterItsValue (child["value"], parameter, valueOf (parameter))
                                        : ! juce::exactlyEqual (valueOf (parameter), defaultValue))
            return where + ": the value " + describe (child["value"]) + " does not give " + parameter.paramID.toStdString()
                 + " its value " + std::to_string (valueOf (parameter));

        return std::string();
    };

    if (saved.getNumChildren() < accepted.getNumChildren())
        return "the save holds fewer children than the restored state";

    for (int i = 0; i < accepted.getNumChildren(); ++i)
    {
        const auto where = "child " + std::to_string (i);
        const auto expected = accepted.getChild (i);
        const auto actual = saved.getChild (i);
        const juce::RangedAudioParameter* boundParameter = nullptr;

        for (const auto& [parameter, index] : childOfParameter)
            if (index == i)
                boundParameter = parameter;

        if (boundParameter == nullptr)
        {
            if (auto difference = differenceBetween (expected, actual, where); ! difference.empty())
                return difference;

            continue;
        }

        // The parameter tree writes the value in place, or adds it after the other properties.
        if (expected.getType() != actual.getType())
            return where + ": the type differs";

        if (auto difference = differenceInProperties (expected, actual, where, "value"); ! difference.empty())
            return difference;

        if (auto difference = differenceInValue (actual, *boundParameter, where); ! difference.empty())
            return difference;

        for (int p = 0; p < expected.getNumProperties(); ++p)
            if (expected.getPropertyName (p) == juce::Identifier ("value") && actual.getPropertyName (p) != juce::Identifier ("value"))
                return where + ": the value moved";

        if (expected.getNumChildren() != actual.getNumChildren())
            return where + ": the number of children differs";

        for (int j = 0; j < expected.getNumChildren(); ++j)
            if (auto difference = differenceBetween (expected.getChild (j), actual.getChild (j), where + "/" + std::to_string (j));
                ! difference.empty())
                return difference;
    }

    // A child for each parameter the state had none for, in any order.
    std::set<const juce::RangedAudioParameter*> added;

    for (int i = accepted.getNumChildren(); i < saved.getNumChildren(); ++i)
    {
        const auto where = "added child " + std::to_string (i);
        const auto child = saved.getChild (i);
        auto* parameter = engine.parameters.getParameter (child["id"].toString());

        if (child.getType() != juce::Identifier ("PARAM") || parameter == nullptr || childOfParameter.count (parameter) > 0
            || ! added.insert (parameter).second || child.getNumChildren() > 0
            || child.getNumProperties() != (child.hasProperty ("value") ? 2 : 1))
            return where + ": not a new parameter's child";

        if (auto difference = differenceInValue (child, *parameter, where); ! difference.empty())
            return difference;
    }

    if (childOfParameter.size() + added.size() != (size_t) engine.getParameters().size())
        return "the save lacks a child for a parameter";

    return {};
}
} // namespace savedstate
