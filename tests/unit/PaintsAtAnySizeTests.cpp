// Every piece of the editor that paints itself, at sizes from nothing to large: each row names pixels that its paint must
// set, or must leave alone, at that size.
#include "editor/AllControlsPanel.h"
#include "editor/PanelSwitch.h"
#include "editor/SevenSegmentDisplay.h"
#include "engine/QuorvelAudioProcessor.h"

#include "support/ComponentProbes.h"
#include "support/EngineMidiCapture.h"
#include "support/FaderDrawing.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The default colour has zero alpha, so "is transparent" means the paint left the pixel untouched.
const juce::Colour transparent {};
const juce::Colour switchBodyColour { 0xff080a0a };
const juce::Colour switchRidgeColour { 0xff777d7e };
const juce::Colour litSegment { SevenSegmentDisplay::litSegmentColour };
const juce::Colour unlitSegment { SevenSegmentDisplay::unlitSegmentColour };
// Expected wherever the all-controls page shows no control.
const juce::Colour pageBackground { 0xff15191a };

struct PixelCheck
{
    // is and isNot compare the full colour; isOpaque checks only that alpha is 255, for pictures
    // whose colour is not fixed.
    enum Kind { is, isNot, isOpaque };

    int x, y;
    Kind kind;
    juce::Colour colour;
};

PixelCheck is (int x, int y, juce::Colour colour)     { return { x, y, PixelCheck::is, colour }; }
PixelCheck isNot (int x, int y, juce::Colour colour)  { return { x, y, PixelCheck::isNot, colour }; }
PixelCheck isOpaque (int x, int y)                    { return { x, y, PixelCheck::isOpaque, {} }; }

struct PaintCase
{
    const char* what;
    // Built afresh for every run, so no case shares a processor or component with another.
    std::function<juce::Image()> paint;
    std::vector<PixelCheck> pixels;
};

// Gives gtest the case's description instead of a byte dump when it prints a parameter.
void PrintTo (const PaintCase& c, std::ostream* os) { *os << c.what; }

class PaintsAtAnySize : public testing::TestWithParam<PaintCase> {};

/** The keyboard-tracking switch at a value, painted at a size. */
std::function<juce::Image()> panelSwitchAt (float value, int width, int height)
{
    // Captured by value, because the lambda runs after this function has returned.
    return [=]
    {
        // Each render gets its own processor, so the parameter value set here cannot leak into
        // another case.
        QuorvelAudioProcessor processor;
        setParameterValue (processor, "vcf_keyboard", value);
        PanelSwitch panelSwitch (processor.parameters, "vcf_keyboard", 3, 127, "VCF Keyboard");
        return renderComponent (panelSwitch, width, height);
    };
}

std::function<juce::Image()> displayShowing (const char* text, int width, int height)
{
    return [=]
    {
        SevenSegmentDisplay display;
        display.setDisplayText (text);
        return renderComponent (display, width, height);
    };
}

std::function<juce::Image()> allControlsPage (int width, int height)
{
    return [=]
    {
        QuorvelAudioProcessor processor;
        juce::LookAndFeel_V4 knobLook;
        AllControlsPanel panel (processor, knobLook);
        return renderComponent (panel, width, height);
    };
}

/** A step fader over the area with its cap in the middle, drawn from pictures that are opaque where the look reads them. */
std::function<juce::Image()> faderOver (juce::Rectangle<int> area)
{
    return [=]
    {
        // The cap picture is opaque, so the isOpaque checks find the cap wherever the look draws
        // it.
        SequencerFaderLookAndFeel look (rightHalfTrackPicture(), opaqueCapPicture());
        // The cap is placed at the vertical centre of the area.
        return drawFader (look, area, (float) area.getCentreY());
    };
}
} // namespace

TEST_P (PaintsAtAnySize, SetsThePixelsOfItsSize)
{
    const auto& c = GetParam();
    const auto image = c.paint();

    for (const auto& check : c.pixels)
    {
        // Stops before reading outside the image. The zero-size rows check pixel 0, 0, so they
        // rely on the rendered image holding at least that pixel.
        ASSERT_TRUE (image.getBounds().contains (check.x, check.y)) << check.x << ", " << check.y;
        const auto pixel = image.getPixelAt (check.x, check.y);
        const auto where = "pixel " + std::to_string (check.x) + ", " + std::to_string (check.y) + " is "
                         + pixel.toDisplayString (true).toStdString();

        switch (check.kind)
        {
            case PixelCheck::is:        EXPECT_EQ (pixel, check.colour) << where; break;
            case PixelCheck::isNot:     EXPECT_NE (pixel, check.colour) << where; break;
            case PixelCheck::isOpaque:  EXPECT_EQ (pixel.getAlpha(), 255) << where; break;
        }
    }
}

// Each component is painted at zero size, at tiny sizes and at a working size. Tiny sizes must
// paint or skip without failing, and working sizes must put the named colours at the named points.
// testNameFrom turns each description into the test's name.
INSTANTIATE_TEST_SUITE_P (EditorPieces, PaintsAtAnySize, testing::Values (
    PaintCase { "switch of no size", panelSwitchAt (0.0f, 0, 0), { is (0, 0, transparent) } },
    PaintCase { "switch 3 by 5", panelSwitchAt (127.0f, 3, 5), { isNot (1, 2, transparent) } },
    PaintCase { "switch 4 by 4", panelSwitchAt (0.0f, 4, 4), { isNot (1, 1, transparent), isNot (2, 3, transparent) } },
    PaintCase { "switch 28 by 52 in the middle", panelSwitchAt (64.0f, 28, 52),
                { is (14, 8, switchBodyColour), is (14, 22, switchRidgeColour), is (1, 1, transparent) } },

    PaintCase { "display of no size", displayShowing ("D-99", 0, 0), { is (0, 0, transparent) } },
    PaintCase { "display 3 by 2, too small for a segment", displayShowing ("D-99", 3, 2), { is (1, 1, transparent) } },
    PaintCase { "display 12 by 40", displayShowing ("D-99", 12, 40),
                { is (6, 8, litSegment), is (10, 22, unlitSegment), is (0, 0, transparent) } },
    PaintCase { "display 124 by 56", displayShowing ("D-99", 124, 56),
                { is (28, 17, litSegment), is (17, 6, unlitSegment), is (1, 1, transparent) } },

    PaintCase { "all controls page of no size", allControlsPage (0, 0), { is (0, 0, pageBackground) } },
    PaintCase { "all controls page 5 by 3", allControlsPage (5, 3), { is (2, 1, pageBackground) } },
    PaintCase { "all controls page 1450 by 495", allControlsPage (1450, 495),
                { is (1200, 300, pageBackground),      // right of the grid
                  is (1, 60, pageBackground),          // left of the first column
                  isNot (78, 38, pageBackground),      // the first knob
                  isNot (1446, 100, pageBackground) } },  // the scroll bar

    PaintCase { "fader over no area", faderOver ({ 0, 0, 0, 0 }), { isOpaque (1, 1) } },   // its cap still shows
    PaintCase { "fader over 1 by 1", faderOver ({ 2, 2, 1, 1 }), { isOpaque (3, 3) } },
    PaintCase { "fader over 3 by 4", faderOver ({ 2, 2, 3, 4 }), { isOpaque (3, 4) } },
    PaintCase { "fader over 28 by 100", faderOver ({ 0, 0, 28, 100 }), { isOpaque (14, 50), is (2, 2, transparent) } },
    PaintCase { "fader over 120 by 600", faderOver ({ 0, 0, 120, 600 }), { isOpaque (60, 300), is (2, 2, transparent) } }),
    [] (const testing::TestParamInfo<PaintCase>& info) { return testNameFrom (info.param.what); });
