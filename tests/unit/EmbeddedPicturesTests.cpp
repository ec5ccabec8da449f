/*
 * Checks the four pictures compiled into the binary: their PNG headers and decoded sizes, alpha
 * only in the knob and fader pictures, and what the faceplate shows where the editor places
 * controls. It also checks that the knob and fader looks draw the real pictures, and draw nothing
 * from bytes that do not decode. pictureArea is the faceplate area in which layout functions
 * return picture pixels directly.
 */
#include "editor/EmbeddedPictures.h"
#include "editor/FaceplateLayout.h"
#include "editor/KnobLookAndFeel.h"
#include "editor/SequencerFaderLookAndFeel.h"

#include "support/ComponentProbes.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace
{
// One compiled-in picture: its loader, its raw PNG bytes and length for the header checks, and its
// expected decoded size and alpha.
struct EmbeddedPicture
{
    const char* fileName;
    juce::Image (*load)();
    const char* data;
    int size;
    int width;
    int height;
    bool hasAlpha;
};

// Only the faceplate is opaque; its size comes from the layout constants rather than literals.
const EmbeddedPicture pictures[] {
    { "pro800-faceplate-sequencer.png", faceplatePicture,
      BinaryData::pro800faceplatesequencer_png, BinaryData::pro800faceplatesequencer_pngSize,
      faceplatePictureWidth, faceplatePictureHeight, false },
    { "pro800-knob.png", knobPicture, BinaryData::pro800knob_png, BinaryData::pro800knob_pngSize, 1254, 1254, true },
    { "sequencer-fader-track.png", faderTrackPicture,
      BinaryData::sequencerfadertrack_png, BinaryData::sequencerfadertrack_pngSize, 1024, 1536, true },
    { "sequencer-fader-cap.png", faderCapPicture,
      BinaryData::sequencerfadercap_png, BinaryData::sequencerfadercap_pngSize, 1536, 1024, true },
};

// Mean brightness over every pixel of area; area must be non-empty, or the division is by zero.
float averageBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();

    return sum / (float) area.getWidth() / (float) area.getHeight();
}

/** The faceplate area that maps picture pixels onto themselves. */
const juce::Rectangle<int> pictureArea { 4, 22, 2164, 675 };
} // namespace

TEST (EmbeddedPictures, DecodeAtTheirSizesWithAlphaOnlyWhereTheLooksNeedIt)
{
    // Ties the resource count to this table, so a resource compiled in but not listed here fails
    // the test.
    EXPECT_EQ (BinaryData::namedResourceListSize, (int) std::size (pictures)) << "only the four pictures are compiled in";

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.fileName);

        // 8-bit samples; colour type 2 is RGB, 6 is RGB with alpha.
        ASSERT_GT (picture.size, 26);
        // In a PNG, bytes 12 to 15 name the first chunk, IHDR, and bytes 24 and 25 hold its bit
        // depth and colour type, hence the need for more than 26 bytes.
        EXPECT_EQ (juce::String (picture.data + 12, 4), "IHDR");
        EXPECT_EQ ((int) (juce::uint8) picture.data[24], 8);
        EXPECT_EQ ((int) (juce::uint8) picture.data[25], picture.hasAlpha ? 6 : 2);

        const auto image = picture.load();
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture.width);
        EXPECT_EQ (image.getHeight(), picture.height);
        EXPECT_EQ (image.hasAlphaChannel(), picture.hasAlpha);
    }
}

// Feeds decodePicture empty, truncated and non-PNG bytes. Lime is set as the current colour, so
// any fallback drawing in the context colour would show on the canvas.
TEST (EmbeddedPictures, LooksGivenBytesThatDoNotDecodeDrawNothing)
{
    struct Case { const char* what; const void* data; int size; };
    const Case cases[] {
        { "no bytes",                 BinaryData::pro800knob_png, 0 },
        { "a picture cut off",        BinaryData::pro800knob_png, 4 },
        { "bytes that are no picture", "not a picture at all", 20 },
    };

    juce::Slider slider;

    for (const auto& c : cases)
    {
        KnobLookAndFeel knobLook (decodePicture (c.data, c.size));
        // Only the fader track comes from the bad bytes and the cap is real, yet the canvas must
        // stay blank, so a missing track suppresses the cap too.
        SequencerFaderLookAndFeel faderLook (decodePicture (c.data, c.size), faderCapPicture());

        juce::Image canvas (juce::Image::ARGB, 73, 73, true);
        {
            juce::Graphics g (canvas);
            g.setColour (juce::Colours::lime);
            knobLook.drawRotarySlider (g, 0, 0, 73, 73, 0.5f, 3.9269910f, 8.7266474f, slider);
            faderLook.drawLinearSlider (g, 0, 9, 19, 49, 30.4f, 9.0f, 58.0f, juce::Slider::LinearVertical, slider);
        }

        EXPECT_TRUE (isBlank (canvas)) << c.what;
    }
}

TEST (EmbeddedPictures, KnobIsCentredOnATransparentGroundWithItsPointerUpAndRight)
{
    const auto knob = knobPicture();
    ASSERT_TRUE (knob.isValid());

    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (1253, 0), juce::Point<int> (0, 1253),
                                juce::Point<int> (1253, 1253) })
        EXPECT_EQ (knob.getPixelAt (corner.x, corner.y).getAlpha(), 0);

    // The knob is 1254 square, so 627 is its centre and 1253 its last pixel in each direction.
    EXPECT_EQ (knob.getPixelAt (627, 627).getAlpha(), 255);

    // Walking round the knob at a fixed radius, the brightest direction is the pointer's, about 32 degrees clockwise.
    const auto radius = 330.0f;
    auto brightestAngle = -1;
    auto brightest = -1.0f;

    // Samples 180 points, one every 2 degrees; each must be opaque, and the brightest one must lie
    // within 4 degrees of 32.
    for (int degrees = 0; degrees < 360; degrees += 2)
    {
        const auto angle = juce::degreesToRadians ((float) degrees);
        // Angle 0 points up and grows clockwise: x adds sin, while y subtracts cos because image y
        // grows downwards.
        const auto x = juce::roundToInt (627.0f + radius * std::sin (angle));
        const auto y = juce::roundToInt (627.0f - radius * std::cos (angle));
        const auto colour = knob.getPixelAt (x, y);
        EXPECT_EQ (colour.getAlpha(), 255) << degrees;

        if (colour.getBrightness() > brightest)
        {
            brightest = colour.getBrightness();
            brightestAngle = degrees;
        }
    }

    EXPECT_NEAR (brightestAngle, 32, 4);
    EXPECT_GT (brightest, 0.85f);
}

TEST (EmbeddedPictures, FaderPicturesAreOpaqueInTheRegionsTheLookUses)
{
    using Look = SequencerFaderLookAndFeel;
    const auto track = faderTrackPicture();
    const auto cap = faderCapPicture();
    ASSERT_TRUE (track.isValid() && cap.isValid());

    // Built from the look's own source constants, so the test checks the regions the look actually
    // copies.
    const juce::Rectangle<int> trackRegion (Look::trackSourceX, Look::trackSourceY, Look::trackSourceWidth, Look::trackSourceHeight);
    const juce::Rectangle<int> capRegion (Look::capSourceX, Look::capSourceY, Look::capSourceWidth, Look::capSourceHeight);

    EXPECT_EQ (track.getPixelAt (trackRegion.getCentreX(), trackRegion.getCentreY()).getAlpha(), 255);
    EXPECT_EQ (track.getPixelAt (50, 50).getAlpha(), 0);
    // Sampled 150 pixels above the centre, clear of the light line checked below.
    EXPECT_EQ (cap.getPixelAt (capRegion.getCentreX(), capRegion.getCentreY() - 150).getAlpha(), 255);
    EXPECT_EQ (cap.getPixelAt (30, 30).getAlpha(), 0);

    // The cap's light line runs across its middle.
    EXPECT_GT (cap.getPixelAt (capRegion.getCentreX(), capRegion.getCentreY()).getBrightness(), 0.8f);
}

// Positions in pictureArea coordinates are picture pixels, so the preset window, the knob recesses
// and the lever recesses are sampled straight from the faceplate.
TEST (EmbeddedPictures, FaceplatePrintsItsControlsWhereTheEditorPutsThem)
{
    const auto faceplate = faceplatePicture();
    ASSERT_TRUE (faceplate.isValid());

    // reduced (4) keeps the sample inside the display window, clear of its edge.
    EXPECT_LT (averageBrightness (faceplate, presetDisplayBounds (pictureArea).reduced (4)), 0.12f);

    // Every knob and lever switch stands in a dark recess printed at its own place.
    for (const auto& knob : panelKnobLayout)
        EXPECT_LT (averageBrightness (faceplate, juce::Rectangle<int> (20, 20).withCentre ({ (int) knob.x, (int) knob.y })), 0.08f)
            << knob.parameterId;

    for (const auto& lever : panelSwitchLayout)
        EXPECT_LT (averageBrightness (faceplate, juce::Rectangle<int> (10, 30).withCentre ({ (int) lever.x, (int) lever.y })), 0.08f)
            << lever.parameterId;

    // Behind the step faders: dark and even, nothing printed that the faders would hide or clash with.
    const auto faders = stepFaderBounds (pictureArea, 0).getUnion (stepFaderBounds (pictureArea, 15));
    float lowest = 1.0f, highest = 0.0f;
    for (int y = faders.getY(); y < faders.getBottom(); y += 3)
        for (int x = faders.getX(); x < faders.getRight(); x += 3)
        {
            const auto brightness = faceplate.getPixelAt (x, y).getBrightness();
            lowest = juce::jmin (lowest, brightness);
            highest = juce::jmax (highest, brightness);
        }

    EXPECT_LT (highest, 0.2f);
    EXPECT_LT (highest - lowest, 0.05f);
}

TEST (EmbeddedPictures, LooksDrawTheRealPicturesAtTheEditorsSizes)
{
    KnobLookAndFeel knobLook (knobPicture());
    SequencerFaderLookAndFeel faderLook (faderTrackPicture(),
                                         faderCapPicture());
    juce::Slider slider;

    // At each knob size, the corner must stay transparent and the centre must be opaque.
    for (const auto size : { 50, 55, 73 })
    {
        juce::Image canvas (juce::Image::ARGB, size, size, true);
        juce::Graphics g (canvas);
        knobLook.drawRotarySlider (g, 0, 0, size, size, 0.5f, 3.9269910f, 8.7266474f, slider);

        EXPECT_EQ (canvas.getPixelAt (0, 0).getAlpha(), 0) << size;
        EXPECT_EQ (canvas.getPixelAt (size / 2, size / 2).getAlpha(), 255) << size;
    }

    juce::Image canvas (juce::Image::ARGB, 19, 67, true);
    juce::Graphics g (canvas);
    // Drawn in x 0 to 18 and y 9 to 57: (9, 20) lies inside and must be opaque, while (9, 2) lies
    // above and must stay transparent.
    faderLook.drawLinearSlider (g, 0, 9, 19, 49, 30.4f, 9.0f, 58.0f, juce::Slider::LinearVertical, slider);
    EXPECT_EQ (canvas.getPixelAt (9, 20).getAlpha(), 255);
    EXPECT_EQ (canvas.getPixelAt (9, 2).getAlpha(), 0);
}
