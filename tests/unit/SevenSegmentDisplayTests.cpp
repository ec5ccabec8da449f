/*
 * Tests the seven-segment readout in layers. Free functions lay out the cells across the
 * component, the segment rectangles inside a cell and its thickness, and the ordered fill steps
 * for a segment mask. SevenSegmentDisplay maps characters to masks, stores the text and paints.
 * Expected numbers are worked out by hand for a 124 by 56 display. The last test renders the
 * component to confirm that painting uses the same layout.
 */
#include "editor/SevenSegmentDisplay.h"

#include "support/ComponentProbes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Absolute slack for float comparisons; the hand-worked values carry up to four decimals.
constexpr float tolerance = 1.0e-3f;

// Sets bit n for each segment n; for example { upperRight, lowerRight } gives (1 << 1) | (1 << 2)
// = 6, the mask expected for '1'.
int maskOfSegments (std::initializer_list<int> bits)
{
    int mask = 0;
    for (auto bit : bits)
        mask |= 1 << bit;
    return mask;
}

// Each value serves as both the bit index in a mask and the index into the array
// sevenSegmentRectangles returns, so the order must not change.
enum Segment { top, upperRight, lowerRight, bottom, lowerLeft, upperLeft, middle };
} // namespace

TEST (SevenSegmentDisplay, LaysOutFourCellsOfTheDisplayWindow)
{
    // A 5-pixel margin leaves 114 by 46. Four cells of 25.5 plus three 4-pixel gaps fill the 114
    // exactly (4 × 25.5 + 3 × 4), so each cell starts 29.5 after the one before.
    const auto cells = sevenSegmentCellBounds (124.0f, 56.0f, 4);

    ASSERT_EQ (cells.size(), 4u);
    const float expectedX[] { 5.0f, 34.5f, 64.0f, 93.5f };

    for (size_t c = 0; c < cells.size(); ++c)
        expectRectangleNear (cells[c], { expectedX[c], 5.0f, 25.5f, 46.0f }, "cell " + std::to_string (c));
}

TEST (SevenSegmentDisplay, PlacesTheSegmentsOfACell)
{
    const juce::Rectangle<float> cell { 5.0f, 5.0f, 25.5f, 46.0f };
    // Thickness is 25.5 × 0.15 = 3.825 here, with a floor of 2 that the last check shows.
    EXPECT_NEAR (sevenSegmentThickness (cell.getWidth()), 3.825f, tolerance);

    // Horizontal segments span the width less one thickness at each end: 25.5 − 7.65 = 17.85. Each
    // upright takes half the height left after three thicknesses: (46 − 3 × 3.825) / 2 = 17.2625.
    // The middle segment therefore starts at 5 + 3.825 + 17.2625 = 26.0875.
    const auto segments = sevenSegmentRectangles (cell);
    expectRectangleNear (segments[top],        { 8.825f, 5.0f, 17.85f, 3.825f }, "top");
    expectRectangleNear (segments[upperRight], { 26.675f, 8.825f, 3.825f, 17.2625f }, "upper right");
    expectRectangleNear (segments[lowerRight], { 26.675f, 29.9125f, 3.825f, 17.2625f }, "lower right");
    expectRectangleNear (segments[bottom],     { 8.825f, 47.175f, 17.85f, 3.825f }, "bottom");
    expectRectangleNear (segments[lowerLeft],  { 5.0f, 29.9125f, 3.825f, 17.2625f }, "lower left");
    expectRectangleNear (segments[upperLeft],  { 5.0f, 8.825f, 3.825f, 17.2625f }, "upper left");
    expectRectangleNear (segments[middle],     { 8.825f, 26.0875f, 17.85f, 3.825f }, "middle");

    // The upright segments end where the middle one begins.
    EXPECT_NEAR (segments[upperRight].getBottom(), segments[middle].getY(), tolerance);
    EXPECT_NEAR (segments[lowerRight].getY(), segments[middle].getBottom(), tolerance);

    // Narrow cells keep a segment two pixels thick.
    EXPECT_EQ (sevenSegmentThickness (10.0f), 2.0f);
}

TEST (SevenSegmentDisplay, GivesEachCharacterItsSegments)
{
    struct Case { juce::juce_wchar character; int expectedMask; };
    // Only digits, '-' and upper-case A to D have segments. 'E', lower case, space, character
    // zero, '.' and a non-ASCII character all map to 0 and draw as dark cells.
    const Case cases[] {
        { '-', maskOfSegments ({ middle }) },
        { '0', maskOfSegments ({ top, upperRight, lowerRight, bottom, lowerLeft, upperLeft }) },
        { '1', maskOfSegments ({ upperRight, lowerRight }) },
        { '2', maskOfSegments ({ top, upperRight, bottom, lowerLeft, middle }) },
        { '3', maskOfSegments ({ top, upperRight, lowerRight, bottom, middle }) },
        { '4', maskOfSegments ({ upperRight, lowerRight, upperLeft, middle }) },
        { '5', maskOfSegments ({ top, lowerRight, bottom, upperLeft, middle }) },
        { '6', maskOfSegments ({ top, lowerRight, bottom, lowerLeft, upperLeft, middle }) },
        { '7', maskOfSegments ({ top, upperRight, lowerRight }) },
        { '8', maskOfSegments ({ top, upperRight, lowerRight, bottom, lowerLeft, upperLeft, middle }) },
        { '9', maskOfSegments ({ top, upperRight, lowerRight, bottom, upperLeft, middle }) },
        { 'A', maskOfSegments ({ top, upperRight, lowerRight, lowerLeft, upperLeft, middle }) },
        { 'B', maskOfSegments ({ lowerRight, bottom, lowerLeft, upperLeft, middle }) },
        { 'C', maskOfSegments ({ top, bottom, lowerLeft, upperLeft }) },
        { 'D', maskOfSegments ({ upperRight, lowerRight, bottom, lowerLeft, middle }) },
        { 'E', 0 }, { 'a', 0 }, { 'b', 0 }, { ' ', 0 }, { 0, 0 }, { '.', 0 }, { 0x25b6, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SevenSegmentDisplay::getSegmentMask (c.character), c.expectedMask) << "character " << (int) c.character;
}

TEST (SevenSegmentDisplay, DrawsEachLitSegmentsGlowJustBeforeTheSegment)
{
    const juce::Rectangle<float> cell { 5.0f, 5.0f, 25.5f, 46.0f };
    const juce::Colour glow (SevenSegmentDisplay::segmentGlowColour);
    const juce::Colour lit (SevenSegmentDisplay::litSegmentColour);
    const juce::Colour unlit (SevenSegmentDisplay::unlitSegmentColour);
    const auto segments = sevenSegmentRectangles (cell);

    // 'A' lights every segment but the bottom one.
    const auto steps = sevenSegmentPaintSteps (cell, SevenSegmentDisplay::getSegmentMask ('A'));

    struct Expected { juce::Colour colour; int segment; };
    const Expected expected[] {
        { glow, top }, { lit, top }, { glow, upperRight }, { lit, upperRight }, { glow, lowerRight }, { lit, lowerRight },
        { unlit, bottom },
        { glow, lowerLeft }, { lit, lowerLeft }, { glow, upperLeft }, { lit, upperLeft }, { glow, middle }, { lit, middle },
    };

    // Thirteen steps in enum order. Each of the six lit segments adds a glow, 1.8 larger on every
    // side, before its lit body; the unlit bottom adds a single dark step in its place.
    ASSERT_EQ (steps.size(), std::size (expected));

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        const auto& segment = segments[(size_t) expected[i].segment];
        const auto isGlow = expected[i].colour == glow;
        const auto what = "step " + std::to_string (i);

        EXPECT_EQ (step.colour, expected[i].colour) << what;
        expectRectangleNear (step.area, isGlow ? segment.expanded (1.8f) : segment, what);
        // The corner sizes equal 0.32 and 0.45 of the thickness 3.825, for the segment and the
        // glow respectively.
        EXPECT_NEAR (step.cornerSize, isGlow ? 1.72125f : 1.224f, tolerance) << what;
    }
}

TEST (SevenSegmentDisplay, GivesEveryCharacterACellAndAnEmptyTextOneDarkCell)
{
    struct Case { int numCharacters; int expectedCells; float expectedCellWidth; };
    // Zero characters still give one cell, as wide as the whole inner 114. Three cells share 114
    // less two 4-pixel gaps.
    const Case cases[] {
        { 0, 1, 114.0f },
        { 1, 1, 114.0f },
        { 3, 3, (114.0f - 8.0f) / 3.0f },
    };

    for (const auto& c : cases)
    {
        const auto cells = sevenSegmentCellBounds (124.0f, 56.0f, c.numCharacters);
        ASSERT_EQ ((int) cells.size(), c.expectedCells) << c.numCharacters << " characters";

        for (const auto& cell : cells)
            EXPECT_NEAR (cell.getWidth(), c.expectedCellWidth, tolerance) << c.numCharacters << " characters";
    }

    // A cell with nothing lit still draws all seven segments, dark.
    const auto steps = sevenSegmentPaintSteps ({ 5.0f, 5.0f, 25.5f, 46.0f }, SevenSegmentDisplay::getSegmentMask (0));
    // Mask 0, from character zero, gives seven steps, one dark fill per segment and no glow.
    ASSERT_EQ (steps.size(), 7u);
    for (const auto& step : steps)
        EXPECT_EQ (step.colour, juce::Colour (SevenSegmentDisplay::unlitSegmentColour));
}

TEST (SevenSegmentDisplay, SetDisplayTextStoresUpToFourUpperCaseCharactersAndRepaintsOnlyOnChange)
{
    struct Case { const char* given; const char* shown; int repaints; };
    // A fresh display already holds "A-00", so giving that text costs no repaint. Lower case is
    // raised, a fifth character is dropped, and short or empty text is stored as given; each of
    // these repaints once. Setting the shown text again must add no repaint.
    const Case cases[] {
        { "A-00",  "A-00", 0 },
        { "a-00",  "A-00", 1 },
        { "b-07",  "B-07", 1 },
        { "ABCDE", "ABCD", 1 },
        { "E-12",  "E-12", 1 },
        { "C-5",   "C-5",  1 },
        { "",      "",     1 },
    };

    for (const auto& c : cases)
    {
        SevenSegmentDisplay display;
        display.setSize (124, 56);
        auto& counter = RepaintCounter::attachTo (display);

        display.setDisplayText (c.given);

        EXPECT_EQ (display.getDisplayText(), juce::String (c.shown)) << "given " << c.given;
        EXPECT_EQ (counter.fullRepaints, c.repaints) << "given " << c.given;

        display.setDisplayText (c.shown);
        EXPECT_EQ (counter.fullRepaints, c.repaints) << "the same text again after " << c.given;
    }
}

TEST (SevenSegmentDisplay, PaintsTheSegmentsWhereTheLayoutPutsThem)
{
    SevenSegmentDisplay display;
    display.setDisplayText ("E-00");
    const auto image = renderComponent (display, 124, 56);

    // The probes come from the same layout functions, so a paint that moved the segments away from
    // that layout would fail here.
    const auto cells = sevenSegmentCellBounds (124.0f, 56.0f, 4);
    auto colourAtCentreOf = [&] (size_t cell, int segment)
    {
        const auto centre = sevenSegmentRectangles (cells[cell])[(size_t) segment].getCentre().toInt();
        return image.getPixelAt (centre.x, centre.y);
    };

    const juce::Colour lit (SevenSegmentDisplay::litSegmentColour);
    const juce::Colour unlit (SevenSegmentDisplay::unlitSegmentColour);

    EXPECT_EQ (colourAtCentreOf (0, top), unlit) << "E has no segments";
    EXPECT_EQ (colourAtCentreOf (0, middle), unlit) << "E has no segments";
    EXPECT_EQ (colourAtCentreOf (1, middle), lit);
    EXPECT_EQ (colourAtCentreOf (1, top), unlit);
    EXPECT_EQ (colourAtCentreOf (3, bottom), lit);
    EXPECT_EQ (colourAtCentreOf (3, middle), unlit);

    // No background: the corner and the gap between cells stay see-through.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    // Pixel (32, 40) lies in the gap between cell 0, which ends at 30.5, and cell 1, which starts
    // at 34.5. 'E' lights nothing, and the glow of the middle segment of '-' stops near row 31.7,
    // so nothing is painted there.
    EXPECT_EQ (image.getPixelAt (32, 40).getAlpha(), 0);
}
