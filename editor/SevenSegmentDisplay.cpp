/*
 * Lays out a row of seven-segment cells, builds the filled rounded rectangles for each cell and
 * paints them in a Component. paint asks sevenSegmentCellBounds for one cell per character of the
 * stored text, looks up each character's mask with getSegmentMask and hands it to drawDigit, which
 * fills the steps of sevenSegmentPaintSteps in order. sevenSegmentPaintSteps gets its shapes from
 * sevenSegmentRectangles, which takes its thickness from sevenSegmentThickness, so the layout
 * functions work without a component.
 */
#include "editor/SevenSegmentDisplay.h"

#include <algorithm>

namespace
{
constexpr float displayMargin = 5.0f;
constexpr float cellGap = 4.0f;
constexpr float glowGrowth = 1.8f;

// Pairs a character with its mask; bit n of the mask lights the segment at index n of
// sevenSegmentRectangles.
struct SegmentMask
{
    juce::juce_wchar character;
    int mask;
};

constexpr SegmentMask segmentMasks[] {
    { '-', 0x40 },
    { '0', 0x3F }, { '1', 0x06 }, { '2', 0x5B }, { '3', 0x4F }, { '4', 0x66 },
    { '5', 0x6D }, { '6', 0x7D }, { '7', 0x07 }, { '8', 0x7F }, { '9', 0x6F },
    { 'A', 0x77 }, { 'B', 0x7C }, { 'C', 0x39 }, { 'D', 0x5E },
};
} // namespace

std::vector<juce::Rectangle<float>> sevenSegmentCellBounds (float width, float height, int numCharacters)
{
    // Cells share the width left after the margins and the gaps between them. For width 100,
    // height 50 and four characters, the inner area is 90 by 40, each cell is (90 - 3 * 4) / 4 =
    // 19.5 wide, and the cells start at x 5, 28.5, 52 and 75.5. A zero or negative count still
    // gives one cell.
    const auto numCells = std::max (1, numCharacters);
    const auto innerWidth = std::max (0.0f, width - 2.0f * displayMargin);
    const auto innerHeight = std::max (0.0f, height - 2.0f * displayMargin);
    const auto cellWidth = (innerWidth - (float) (numCells - 1) * cellGap) / (float) numCells;
    const auto pitch = cellWidth + cellGap;

    std::vector<juce::Rectangle<float>> cells;
    cells.reserve ((size_t) numCells);

    for (int c = 0; c < numCells; ++c)
        cells.emplace_back (displayMargin + (float) c * pitch, displayMargin, cellWidth, innerHeight);

    return cells;
}

float sevenSegmentThickness (float cellWidth)
{
    // Fifteen percent of the cell width, with a floor of 2: a 19.5 wide cell gets 2.925, and any
    // cell narrower than about 13.3 gets 2.
    return std::max (cellWidth * 0.15f, 2.0f);
}

std::array<juce::Rectangle<float>, 7> sevenSegmentRectangles (juce::Rectangle<float> cell)
{
    const auto x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();
    const auto t = sevenSegmentThickness (w);
    const auto horizontalLength = w - 2.0f * t;
    // Each vertical segment spans half the cell minus 1.5 thicknesses, leaving room for the
    // horizontal bars. A cell 5 high with thickness 2 gives 2.5 - 3 = -0.5.
    const auto verticalLength = h * 0.5f - 1.5f * t;
    const auto upperY = y + t;
    const auto lowerY = y + h * 0.5f + t * 0.5f;

    // Rectangle's constructor keeps negative sizes as given, so a cell too small for its segments stays detectable.
    return { {
        { x + t,         y,                        horizontalLength, t },
        { x + w - t,     upperY,                   t, verticalLength },
        { x + w - t,     lowerY,                   t, verticalLength },
        { x + t,         y + h - t,                horizontalLength, t },
        { x,             lowerY,                   t, verticalLength },
        { x,             upperY,                   t, verticalLength },
        { x + t,         y + h * 0.5f - t * 0.5f,  horizontalLength, t },
    } };
}

std::vector<SegmentPaintStep> sevenSegmentPaintSteps (juce::Rectangle<float> cell, int mask)
{
    const auto t = sevenSegmentThickness (cell.getWidth());
    const auto segments = sevenSegmentRectangles (cell);

    std::vector<SegmentPaintStep> steps;
    // At most two steps per segment: a glow and the segment itself.
    steps.reserve (14);

    for (int bit = 0; bit < 7; ++bit)
    {
        const auto& segment = segments[(size_t) bit];

        // A cell too small for its segments leaves out those whose length came out negative or zero.
        if (segment.getWidth() <= 0.0f || segment.getHeight() <= 0.0f)
            continue;

        const auto lit = (mask & (1 << bit)) != 0;

        if (lit)
        {
            // The glow is the segment grown by glowGrowth on every side. It is pushed first, so
            // the segment paints over it.
            const juce::Rectangle<float> glow { segment.getX() - glowGrowth,
                                                segment.getY() - glowGrowth,
                                                std::max (0.0f, segment.getWidth() + 2.0f * glowGrowth),
                                                std::max (0.0f, segment.getHeight() + 2.0f * glowGrowth) };
            steps.push_back ({ glow, t * 0.45f, juce::Colour (SevenSegmentDisplay::segmentGlowColour) });
        }

        steps.push_back ({ segment, t * 0.32f, juce::Colour (lit ? SevenSegmentDisplay::litSegmentColour
                                                                 : SevenSegmentDisplay::unlitSegmentColour) });
    }

    return steps;
}

//==============================================================================
SevenSegmentDisplay::SevenSegmentDisplay() = default;
SevenSegmentDisplay::~SevenSegmentDisplay() = default;

void SevenSegmentDisplay::setDisplayText (const juce::String& newText)
{
    if (newText == displayText)
        return;

    displayText = newText.substring (0, 4).toUpperCase();
    repaint();
}

int SevenSegmentDisplay::getSegmentMask (juce::juce_wchar character) noexcept
{
    // A linear search through the table. Only upper-case letters are listed, and setDisplayText
    // upper-cases the text. An unknown character gives 0, so its cell shows every segment unlit.
    for (const auto& entry : segmentMasks)
        if (entry.character == character)
            return entry.mask;

    return 0;
}

void SevenSegmentDisplay::drawDigit (juce::Graphics& g, juce::Rectangle<float> cell, int mask)
{
    for (const auto& step : sevenSegmentPaintSteps (cell, mask))
    {
        g.setColour (step.colour);
        g.fillRoundedRectangle (step.area, step.cornerSize);
    }
}

void SevenSegmentDisplay::paint (juce::Graphics& g)
{
    const auto cells = sevenSegmentCellBounds ((float) getWidth(), (float) getHeight(), displayText.length());
    auto character = displayText.getCharPointer();

    for (const auto& cell : cells)
    {
        // When there are more cells than characters, as with empty text that still gets one cell,
        // each extra cell takes character 0, whose mask is 0.
        const auto code = character.isEmpty() ? (juce::juce_wchar) 0 : character.getAndAdvance();
        drawDigit (g, cell, getSegmentMask (code));
    }
}
