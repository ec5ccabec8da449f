/*
 * Draws every rotary slider as one bitmap turned to the slider's value. knobPictureAngle maps the
 * slider's proportional position into a rotation. knobPictureTransform centres, scales and turns
 * the picture into the slider's bounds. drawRotarySlider chains the two and draws nothing when the
 * picture is null.
 */
#include "editor/KnobLookAndFeel.h"

float knobPictureAngle (float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle) noexcept
{
    // The angle is interpolated linearly between the rotary angles, then pi / 4 is subtracted.
    // With a start angle of 1.25 pi, position 0 turns the picture by exactly pi.
    return ((rotaryEndAngle - rotaryStartAngle) * sliderPosProportional + rotaryStartAngle)
           - juce::MathConstants<float>::pi / 4.0f;
}

juce::AffineTransform knobPictureTransform (int pictureWidth, int pictureHeight,
                                            int x, int y, int width, int height, float angle) noexcept
{
    // The scale fits the picture's width to the bounds' smaller side; a 200 pixel picture in a 55
    // by 55 knob gets 0.275. A picture of zero width gets scale 0 instead of a division by zero.
    const auto scale = pictureWidth > 0 ? (float) juce::jmin (width, height) / (float) pictureWidth : 0.0f;

    // The order matters. The picture's centre is moved to the origin first, so the scaling and
    // rotation turn it about its own centre. Only then is it moved to the centre of the bounds.
    return juce::AffineTransform::translation ((float) pictureWidth * -0.5f, (float) pictureHeight * -0.5f)
               .scaled (scale)
               .rotated (angle)
               .translated ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
}

//==============================================================================
KnobLookAndFeel::KnobLookAndFeel (juce::Image knobPicture)
    : knobImage (std::move (knobPicture))
{
}

KnobLookAndFeel::~KnobLookAndFeel() = default;

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider&)
{
    // With a null picture, nothing is drawn, but the slider still takes drags.
    if (! knobImage.isValid())
        return;

    const auto angle = knobPictureAngle (sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    const auto transform = knobPictureTransform (knobImage.getWidth(), knobImage.getHeight(),
                                                 x, y, width, height, angle);

    // The picture is shrunk and rotated on every paint, hence the high resampling quality.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (knobImage, transform, false);
}
