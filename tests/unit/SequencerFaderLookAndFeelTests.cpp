/*
 * Checks how SequencerFaderLookAndFeel draws a vertical fader, in two layers. First is
 * sequencerFaderGeometry, a pure function that turns a fader's bounds and slider position into the
 * slot, outline, cap, shadow and centre-line rectangles. Second is the drawing itself, probed
 * pixel by pixel on a canvas returned by drawFader. The parameterised suite pins down how the cap
 * follows the value and how it is clamped. The drawing tests look only at colour, alpha and
 * brightness order at points chosen from that same geometry.
 */
#include "editor/SequencerFaderLookAndFeel.h"

#include "support/ComponentProbes.h"
#include "support/FaderDrawing.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace
{
using Look = SequencerFaderLookAndFeel;

// One cap-placement case: the fader bounds, the slider position in the same pixel coordinates, and
// the integer cap rectangle expected; what also names the generated test.
struct CapCase
{
    const char* what;
    int x, y, width, height;
    float sliderPos;
    juce::Rectangle<int> expectedCap;
};

// Lets gtest print a failing parameter by its label rather than as raw bytes.
void PrintTo (const CapCase& c, std::ostream* os) { *os << c.what; }

class SequencerFaderCap : public testing::TestWithParam<CapCase> {};
} // namespace

TEST (SequencerFaderGeometry, MatchesTheWorkedExample)
{
    // Bounds x 0, y 9, width 19, height 49 at position 30.4. The cap is 10 high and 17 wide at x
    // 1, and its top 25 is the position rounded to 30 less half the cap height. The slot is 3 wide
    // and centred on 9.5, at x 8; it runs from 14 to 53, half a cap height inside each end of the
    // fader.
    const auto g = sequencerFaderGeometry (0, 9, 19, 49, 30.4f);

    expectRectangleNear (g.slot, { 8.0f, 14.0f, 3.0f, 39.0f }, "slot");
    EXPECT_NEAR (g.slotCornerSize, 1.05f, 1.0e-5f);
    // The outline sits half a pixel inside the bounds on every side.
    expectRectangleNear (g.outline, { 0.5f, 9.5f, 18.0f, 48.0f }, "outline");
    EXPECT_EQ (g.cap, juce::Rectangle<int> (1, 25, 17, 10));
    // The shadow is the cap moved 1 pixel right and 2 down.
    expectRectangleNear (g.shadow, { 2.0f, 27.0f, 17.0f, 10.0f }, "shadow");
    // The cap outline is the cap inset by half a pixel.
    expectRectangleNear (g.capOutline, { 1.5f, 25.5f, 16.0f, 9.0f }, "cap outline");
    expectRectangleNear (g.centreLine, { 3.72f, 29.2f, 11.56f, 1.6f }, "centre line");
}

TEST (SequencerFaderGeometry, NarrowFaderGetsTheMinimumSlotAndACapWiderThanItself)
{
    // A fader 10 wide centred on x 45: the slot keeps its 2-pixel minimum at x 44, and the cap
    // widens to 12, from 39 to 51, one pixel past each side of the bounds.
    const auto g = sequencerFaderGeometry (40, 0, 10, 80, 40.0f);

    EXPECT_EQ (g.slot.getWidth(), 2.0f);
    EXPECT_EQ (g.slot.getX(), 44.0f);
    EXPECT_EQ (g.cap.getWidth(), 12);
    EXPECT_EQ (g.cap.getX(), 39);
    EXPECT_EQ (g.cap.getRight(), 51);
}

TEST_P (SequencerFaderCap, FollowsTheValueInsideTheFader)
{
    const auto& c = GetParam();
    EXPECT_EQ (sequencerFaderGeometry (c.x, c.y, c.width, c.height, c.sliderPos).cap, c.expectedCap) << c.what;
}

// A position is rounded to even at halves before half the cap height is taken off. The cap top is
// then kept between y and y + height − cap height, which is 48 here. With a fader only 6 high the
// lower limit, 16, lies above y 20: a value at the top still gives 20, and one below gives 16.
INSTANTIATE_TEST_SUITE_P (Clamping, SequencerFaderCap, testing::Values (
    CapCase { "middle", 0, 9, 19, 49, 30.4f, { 1, 25, 17, 10 } },
    CapCase { "top, raised to y", 0, 9, 19, 49, 9.0f, { 1, 9, 17, 10 } },
    CapCase { "above the top", 0, 9, 19, 49, -100.0f, { 1, 9, 17, 10 } },
    CapCase { "bottom, limited", 0, 9, 19, 49, 58.0f, { 1, 48, 17, 10 } },
    CapCase { "below the bottom", 0, 9, 19, 49, 500.0f, { 1, 48, 17, 10 } },
    CapCase { "half rounds to even, down", 0, 9, 19, 49, 30.5f, { 1, 25, 17, 10 } },
    CapCase { "half rounds to even, up", 0, 9, 19, 49, 31.5f, { 1, 27, 17, 10 } },
    CapCase { "height 150: 28.5 rounds to 28", 0, 0, 28, 150, 75.0f, { 1, 61, 26, 28 } },
    CapCase { "fader lower than its cap, value at the top", 0, 20, 19, 6, 20.0f, { 1, 20, 17, 10 } },
    CapCase { "fader lower than its cap, value below", 0, 20, 19, 6, 40.0f, { 1, 16, 17, 10 } }),
    [] (const testing::TestParamInfo<CapCase>& info) { return testNameFrom (info.param.what); });

TEST (SequencerFaderLookAndFeel, DrawsTrackSilhouetteSlotAndCapInOrder)
{
    Look look (rightHalfTrackPicture(), opaqueCapPicture());
    // Same bounds and position as the worked example, so the cap covers rows 25 to 35. The slot
    // probes at x 8 and 10 on row 20 lie above the cap; rows 26 and 33 lie inside it; row 30
    // crosses the centre line; rows 0 and 8 lie above the fader.
    const auto canvas = drawFader (look, { 0, 9, 19, 49 }, 30.4f);

    // The track's opaque right half shows in the fill held on entry, its transparent left half not at all.
    EXPECT_EQ (canvas.getPixelAt (15, 16), juce::Colours::lime);
    EXPECT_EQ (canvas.getPixelAt (4, 16).getAlpha(), 0);

    // The slot's gradient runs dark to light from left to right.
    const auto slotLeft = canvas.getPixelAt (8, 20), slotRight = canvas.getPixelAt (10, 20);
    EXPECT_EQ (slotLeft.getAlpha(), 255);
    EXPECT_LT (slotLeft.getBrightness(), slotRight.getBrightness());

    // The cap body covers track and slot: dark grey, lighter at its top than at its bottom.
    const auto capTop = canvas.getPixelAt (5, 26), capBottom = canvas.getPixelAt (5, 33);
    EXPECT_EQ (capTop.getAlpha(), 255);
    EXPECT_LT (capTop.getBrightness(), 0.4f);
    EXPECT_GT (capTop.getBrightness(), capBottom.getBrightness());

    // The light centre line across the cap's middle.
    EXPECT_GT (canvas.getPixelAt (9, 30).getBrightness(), capTop.getBrightness() + 0.3f);

    // Nothing outside the drawing area but the cap's shadow, which reaches below and to the right.
    for (int x = 0; x < canvas.getWidth(); ++x)
        for (const auto y : { 0, 8 })
            EXPECT_EQ (canvas.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

// Only the complete look, drawn in drawFader's default style, puts anything on the canvas. A
// horizontal or bar-style vertical slider leaves it blank, and so does a null track or cap image.
TEST (SequencerFaderLookAndFeel, DrawsOnlyVerticalFadersWithBothPictures)
{
    Look complete (rightHalfTrackPicture(), opaqueCapPicture());
    Look withoutTrack (juce::Image(), opaqueCapPicture());
    Look withoutCap (rightHalfTrackPicture(), juce::Image());

    EXPECT_TRUE (isBlank (drawFader (complete, { 0, 9, 19, 49 }, 30.0f, juce::Slider::LinearHorizontal)));
    EXPECT_TRUE (isBlank (drawFader (complete, { 0, 9, 19, 49 }, 30.0f, juce::Slider::LinearBarVertical)));
    EXPECT_TRUE (isBlank (drawFader (withoutTrack, { 0, 9, 19, 49 }, 30.0f)));
    EXPECT_TRUE (isBlank (drawFader (withoutCap, { 0, 9, 19, 49 }, 30.0f)));
    EXPECT_FALSE (isBlank (drawFader (complete, { 0, 9, 19, 49 }, 30.0f)));
}
