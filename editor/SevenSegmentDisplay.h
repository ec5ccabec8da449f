#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** Cells of a display of the given size holding the given number of characters, left to right (at least one cell). */
std::vector<juce::Rectangle<float>> sevenSegmentCellBounds (float width, float height, int numCharacters);

/** Thickness of the segments of a cell of the given width. */
float sevenSegmentThickness (float cellWidth);

/** The seven segments of one cell, indexed by their mask bit: top, upper right, lower right, bottom, lower left,
    upper left, middle. */
std::array<juce::Rectangle<float>, 7> sevenSegmentRectangles (juce::Rectangle<float> cell);

/** One filled rounded rectangle of a cell's drawing. */
struct SegmentPaintStep
{
    juce::Rectangle<float> area;
    float cornerSize;
    juce::Colour colour;
};

/** What drawing one cell fills, in drawing order: segment by segment, each lit segment's glow just before the segment. */
std::vector<SegmentPaintStep> sevenSegmentPaintSteps (juce::Rectangle<float> cell, int mask);

/** Red seven-segment characters with a soft glow, drawn straight over whatever lies behind. */
class SevenSegmentDisplay : public juce::Component
{
public:
    static constexpr juce::uint32 litSegmentColour = 0xffff4038;
    static constexpr juce::uint32 unlitSegmentColour = 0xff35110f;
    static constexpr juce::uint32 segmentGlowColour = 0x38ff332e;

    SevenSegmentDisplay();
    ~SevenSegmentDisplay() override;

    /** Shows the first four characters of the text in upper case; repaints only when the text differs. */
    void setDisplayText (const juce::String& newText);
    const juce::String& getDisplayText() const noexcept { return displayText; }

    /** The lit segments of a character: the hyphen, the digits and A to D; every other character lights none. */
    static int getSegmentMask (juce::juce_wchar character) noexcept;

    static void drawDigit (juce::Graphics& g, juce::Rectangle<float> cell, int mask);

    void paint (juce::Graphics& g) override;

private:
    juce::String displayText { "A-00" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SevenSegmentDisplay)
};
