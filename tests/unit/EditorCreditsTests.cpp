/*
 * Tests the credits box: the options it is built with and what happens when it closes. The closed
 * handler is given the function that opens an address, so the test passes a recorder and inspects
 * what it would open.
 */
#include "editor/QuorvelAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Shared by every case, so each case clears it before running its handler.
std::vector<juce::String> openedAddresses;

void recordOpenedAddress (const juce::URL& url)
{
    openedAddresses.push_back (url.toString (true));
}
} // namespace

TEST (EditorCredits, TheBoxNamesTheProgramItsMakerAndTheSynthesizer)
{
    const auto options = makeCreditsBoxOptions();

    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (options.getTitle(), "Korvanel");
    EXPECT_EQ (options.getAssociatedComponent(), nullptr);

    // Two buttons: the website button first, the close button second.
    ASSERT_EQ (options.getNumButtons(), 2);
    EXPECT_EQ (options.getButtonText (0), "VISIT Nembrit WEBSITE");
    EXPECT_EQ (options.getButtonText (1), "CLOSE");

    const juce::String expectedText =
        "Korvanel\n"
        "Created by Orvane / Nembrit\n"
        "\n"
        "Orvane is an independent artist and audio-plugin creator. Visit the official Nembrit website to listen to his "
        "music, discover other plugins and creative projects, and follow new releases.\n"
        "\n"
        "Independent MIDI controller for the Behringer PRO-800. All trademarks belong to their respective owners.\n"
        "\n"
        "nembrit.example";

    EXPECT_EQ (options.getMessage(), expectedText);
    // Blank lines count, so the message splits into eight lines.
    EXPECT_EQ (juce::StringArray::fromLines (options.getMessage()).size(), 8);
}

TEST (EditorCredits, OnlyTheWebsiteButtonOpensTheWebsite)
{
    struct Case { int result; bool opens; };
    // Only result 1 opens the website; 0, -1 and 2 open nothing.
    const Case cases[] { { 1, true }, { 0, false }, { -1, false }, { 2, false } };

    for (const auto& c : cases)
    {
        openedAddresses.clear();
        const auto onClosed = makeCreditsClosedHandler (recordOpenedAddress);
        onClosed (c.result);

        if (c.opens)
            EXPECT_EQ (openedAddresses, std::vector<juce::String> { "https://nembrit.example/" }) << c.result;
        else
            EXPECT_TRUE (openedAddresses.empty()) << c.result;
    }
}
