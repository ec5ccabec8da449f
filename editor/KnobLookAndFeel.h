#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Angle in radians by which the knob picture is turned for a slider position (0 to 1) between the rotary angles:
    the slider's own angle less pi / 4, since the picture's pointer already leans to the right of straight up. */
float knobPictureAngle (float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle) noexcept;

/** Places a picture of the given size centred on the bounds, as wide as their smaller side, turned about its centre. */
juce::AffineTransform knobPictureTransform (int pictureWidth, int pictureHeight,
                                            int x, int y, int width, int height, float angle) noexcept;

/** Draws every rotary knob as the knob picture, scaled to the knob and turned to its value; JUCE's look otherwise. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The picture may be null when it did not decode: the knobs are then invisible but keep working. */
    explicit KnobLookAndFeel (juce::Image knobPicture);
    ~KnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image knobImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};
