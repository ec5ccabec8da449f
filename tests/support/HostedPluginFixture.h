#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

/** The built Korvanel.vst3, named by KORVANEL_VST3 and loaded through JUCE's VST3 hosting as a DAW loads it. */
class HostedPluginFixture : public testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;

    explicit HostedPluginFixture (int blockSize = 512) : maximumBlockSize (blockSize) {}

    void SetUp() override
    {
        const auto* path = std::getenv ("KORVANEL_VST3");
        const auto bundle = path != nullptr ? juce::File (path) : juce::File();
        ASSERT_TRUE (bundle.exists()) << "set KORVANEL_VST3 to the built bundle";

        // The path may hold ".." parts; the VST3 scanner wants it resolved.
        format.findAllTypesForFile (descriptions, bundle.getFullPathName());
        ASSERT_EQ (descriptions.size(), 1);

        juce::String error;
        instance = loadInstance (error);
        ASSERT_NE (instance, nullptr) << error;
    }

    /** Another instance of the plug-in, as a host makes one. */
    std::unique_ptr<juce::AudioPluginInstance> loadInstance (juce::String& error)
    {
        return format.createInstanceFromDescription (*descriptions[0], sampleRate, maximumBlockSize, error);
    }

    const int maximumBlockSize;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
