#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's message manager lives on the test's main thread, as it does on a host's message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
