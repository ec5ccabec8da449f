#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a vertical step fader draws its parts, for the drawing area (x, y, width, height) and the value's y position. */
struct SequencerFaderGeometry
{
    juce::Rectangle<float> slot;
    float slotCornerSize;
    juce::Rectangle<float> outline;
    juce::Rectangle<int> cap;
    juce::Rectangle<float> shadow;
    juce::Rectangle<float> capOutline;
    juce::Rectangle<float> centreLine;
};

SequencerFaderGeometry sequencerFaderGeometry (int x, int y, int width, int height, float sliderPos) noexcept;

/** Draws the vertical step faders: the track picture as a silhouette, a grey slot, an outline and a dark cap
    following the value. Anything that is not a vertical fader, or a look without both pictures, draws nothing. */
class SequencerFaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The parts of the two pictures that the fader shows. */
    static constexpr int trackSourceX = 350, trackSourceY = 34, trackSourceWidth = 325, trackSourceHeight = 1455;
    static constexpr int capSourceX = 390, capSourceY = 170, capSourceWidth = 760, capSourceHeight = 670;

    static constexpr juce::uint32 outlineColour = 0xd9747979;

    SequencerFaderLookAndFeel (juce::Image trackPicture, juce::Image capPicture);
    ~SequencerFaderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;

private:
    juce::Image trackImage;
    juce::Image capImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerFaderLookAndFeel)
};
