/*
 * Tests how the knob picture is turned and placed, and the look-and-feel that draws it.
 * knobPictureAngle maps a slider position to a rotation between the slider's angles.
 * knobPictureTransform centres the picture, scales it to the smaller side of the bounds and turns
 * it clockwise. drawRotarySlider is checked with a red-over-blue picture that shows its turn, and
 * with empty pictures, zero-sized bounds and tiny bounds.
 */
#include "editor/KnobLookAndFeel.h"

#include "support/ComponentProbes.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace
{
constexpr auto pi = juce::MathConstants<float>::pi;

// One angle case: a label naming the angle set, the slider's start and end angles in radians, a
// position from 0 to 1, and the rotation expected in radians.
struct KnobAngleCase
{
    const char* knobs;
    float startAngle;
    float endAngle;
    float position;
    float expectedAngle;
};

void PrintTo (const KnobAngleCase& c, std::ostream* os) { *os << c.knobs << " at " << c.position; }

class KnobPictureAngle : public testing::TestWithParam<KnobAngleCase> {};

/** Top half opaque red, bottom half opaque blue: shows which way up the picture was drawn. */
juce::Image redOverBluePicture (int size)
{
    // The image starts fully transparent. Using size / 2 and size - size / 2 covers every row even
    // when the size is odd.
    juce::Image picture (juce::Image::ARGB, size, size, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, size, size / 2);
    g.setColour (juce::Colours::blue);
    g.fillRect (0, size / 2, size, size - size / 2);
    return picture;
}

// The canvas starts transparent and only drawRotarySlider paints on it, so any opaque pixel must
// come from the knob. A default Slider is all the call needs here.
juce::Image drawKnob (KnobLookAndFeel& look, int imageWidth, int imageHeight, juce::Rectangle<int> bounds,
                      float position, float startAngle, float endAngle)
{
    juce::Image canvas (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (canvas);
    juce::Slider slider;
    look.drawRotarySlider (g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                           position, startAngle, endAngle, slider);
    return canvas;
}

// The picture is resampled and antialiased when drawn, so the check allows each channel to be up
// to 15 away from the expected colour and the alpha to be slightly below full.
bool isMostly (juce::Colour actual, juce::Colour expected)
{
    return actual.getAlpha() > 240
        && std::abs (actual.getRed() - expected.getRed()) < 16
        && std::abs (actual.getGreen() - expected.getGreen()) < 16
        && std::abs (actual.getBlue() - expected.getBlue()) < 16;
}
} // namespace

TEST_P (KnobPictureAngle, TurnsThePictureBetweenTheSlidersAngles)
{
    const auto& c = GetParam();
    EXPECT_NEAR (knobPictureAngle (c.position, c.startAngle, c.endAngle), c.expectedAngle, 2.0e-6f)
        << c.knobs << " at " << c.position;
}

// Every expected value equals start + position × (end - start) - π/4. For example, the panel knob
// at 0.5 gives (3.92699 + 8.72665) / 2 - 0.78540 = 5.54142.
INSTANTIATE_TEST_SUITE_P (BothAngleSets, KnobPictureAngle, testing::Values (
    KnobAngleCase { "panel", pi * 1.25f, pi * 2.7777778f, 0.0f, 3.1415927f },
    KnobAngleCase { "panel", pi * 1.25f, pi * 2.7777778f, 0.5f, 5.5414214f },
    KnobAngleCase { "panel", pi * 1.25f, pi * 2.7777778f, 1.0f, 7.9412494f },
    KnobAngleCase { "all-controls", pi * 1.2f, pi * 2.8f, 0.0f, 2.9845133f },
    KnobAngleCase { "all-controls", pi * 1.2f, pi * 2.8f, 1.0f, 8.0110607f }),
    [] (const testing::TestParamInfo<KnobAngleCase>& info)
    {
        return testNameFrom (std::string (info.param.knobs) + " at " + numberForTestName (info.param.position));
    });

TEST (KnobPictureTransform, CentresThePictureAsWideAsTheSmallerSide)
{
    struct Case { int x, y, width, height; float across; };

    // A 1254-pixel square picture should fit the smaller side: 55 across for 80×55 bounds,
    // whatever the offset, 40 across for 40×60, and 0 across for empty bounds. A rotation keeps
    // the distance between the left and right edge points, so the same width holds at every angle.
    for (const auto& c : { Case { 0, 0, 80, 55, 55.0f }, Case { 10, 20, 80, 55, 55.0f },
                           Case { 5, 7, 40, 60, 40.0f }, Case { 3, 4, 0, 0, 0.0f } })
    {
        for (const auto angle : { 0.0f, 3.1415927f, 5.5414214f })
        {
            const auto t = knobPictureTransform (1254, 1254, c.x, c.y, c.width, c.height, angle);
            const auto centre = juce::Point<float> (627.0f, 627.0f).transformedBy (t);
            const auto left = juce::Point<float> (0.0f, 627.0f).transformedBy (t);
            const auto right = juce::Point<float> (1254.0f, 627.0f).transformedBy (t);

            EXPECT_NEAR (centre.x, (float) c.x + (float) c.width * 0.5f, 1.0e-3f) << c.width << "x" << c.height;
            EXPECT_NEAR (centre.y, (float) c.y + (float) c.height * 0.5f, 1.0e-3f) << c.width << "x" << c.height;
            EXPECT_NEAR (left.getDistanceFrom (right), c.across, 1.0e-3f) << c.width << "x" << c.height;
        }
    }
}

TEST (KnobPictureTransform, TurnsClockwiseAboutTheCentre)
{
    // A quarter turn clockwise (JUCE's y points down) takes the picture's top edge to the right.
    const auto t = knobPictureTransform (100, 100, 0, 0, 100, 100, pi / 2.0f);
    // With a quarter turn, the top middle point (50, 0) should land at the middle of the right
    // edge, (100, 50).
    const auto topMiddle = juce::Point<float> (50.0f, 0.0f).transformedBy (t);
    EXPECT_NEAR (topMiddle.x, 100.0f, 1.0e-3f);
    EXPECT_NEAR (topMiddle.y, 50.0f, 1.0e-3f);
}

TEST (KnobLookAndFeel, DrawsThePictureTurnedToTheValueInsideTheSmallerSide)
{
    KnobLookAndFeel look (redOverBluePicture (40));

    // The picture's red (top) half must face the expected turn: red within 60 degrees either side of it, blue opposite.
    struct Case { const char* what; float startAngle, endAngle, position, turnDegrees; };

    // The turns are the rotations from knobPictureAngle, in degrees. For example, the panel knob's
    // highest rotation, 7.94125 radians, is 455°. With equal start and end angles of π/4, the
    // rotation is 0.
    for (const auto& c : { Case { "angle 0, as stored", pi / 4.0f, pi / 4.0f, 0.5f, 0.0f },
                           Case { "panel knob lowest", pi * 1.25f, pi * 2.7777778f, 0.0f, 180.0f },
                           Case { "panel knob highest", pi * 1.25f, pi * 2.7777778f, 1.0f, 455.0f },
                           Case { "all-controls knob lowest", pi * 1.2f, pi * 2.8f, 0.0f, 171.0f } })
    {
        const auto canvas = drawKnob (look, 80, 55, { 0, 0, 80, 55 }, c.position, c.startAngle, c.endAngle);
        // Samples are taken at radius 16 from the centre of the 80×55 canvas, which stays inside
        // the 27.5-pixel half-height of the drawn picture.
        const juce::Point<float> centre (40.0f, 27.5f);

        const auto colourAt = [&] (float degreesFromTurn)
        {
            const auto angle = juce::degreesToRadians (c.turnDegrees + degreesFromTurn);
            // The angle is measured clockwise from straight up. Since y points down, up is -cos
            // and right is sin.
            const auto p = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * 16.0f;
            return canvas.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
        };

        for (const auto offset : { -60.0f, 0.0f, 60.0f })
        {
            EXPECT_TRUE (isMostly (colourAt (offset), juce::Colours::red)) << c.what << ", " << offset;
            EXPECT_TRUE (isMostly (colourAt (offset + 180.0f), juce::Colours::blue)) << c.what << ", " << offset;
        }

        // 55 pixels across, centred in the 80 wide bounds: the columns beside it stay empty.
        for (const auto x : { 0, 11, 68, 79 })
            EXPECT_EQ (canvas.getPixelAt (x, 27).getAlpha(), 0) << c.what << ", column " << x;
    }
}

TEST (KnobLookAndFeel, DrawsNothingWithoutAPictureOrWithoutSpace)
{
    // A default juce::Image has no pixels to draw.
    KnobLookAndFeel withoutPicture { juce::Image() };
    EXPECT_TRUE (isBlank (drawKnob (withoutPicture, 60, 60, { 0, 0, 60, 60 }, 0.5f, pi * 1.2f, pi * 2.8f)));

    KnobLookAndFeel look (redOverBluePicture (1254));
    // Both zero width and height, and then zero height alone with width 30, must leave the canvas
    // empty.
    EXPECT_TRUE (isBlank (drawKnob (look, 20, 20, { 5, 5, 0, 0 }, 0.5f, pi * 1.2f, pi * 2.8f)));
    EXPECT_TRUE (isBlank (drawKnob (look, 20, 20, { 5, 5, 30, 0 }, 0.0f, pi * 1.2f, pi * 2.8f)));
}

TEST (KnobLookAndFeel, DrawsAtTinyAndNormalSizesInsideItsBounds)
{
    KnobLookAndFeel look (redOverBluePicture (1254));

    for (const auto size : { 1, 3, 40, 82 })
    {
        const auto canvas = drawKnob (look, size + 20, size + 20, { 10, 10, size, size }, 0.3f, pi * 1.25f, pi * 2.7777778f);

        // The bounds start at (10, 10) and end at size + 10, so the pixels at (5, 5) and (size +
        // 14, size + 14) lie outside them and must stay transparent.
        EXPECT_EQ (canvas.getPixelAt (5, 5).getAlpha(), 0) << size;
        EXPECT_EQ (canvas.getPixelAt (size + 14, size + 14).getAlpha(), 0) << size;

        // A 1-pixel knob is only checked for staying inside its bounds. From size 3 up, the centre
        // pixel must be drawn.
        if (size >= 3)
            EXPECT_GT (canvas.getPixelAt (10 + size / 2, 10 + size / 2).getAlpha(), 0) << size;
    }
}
