#pragma once

#include "editor/SequencerFaderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Opaque only in the right half of the region the fader uses: shows that only that region is drawn. */
inline juce::Image rightHalfTrackPicture()
{
    using Look = SequencerFaderLookAndFeel;
    juce::Image picture (juce::Image::ARGB, 1024, 1536, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colours::white);
    g.fillRect (Look::trackSourceX + Look::trackSourceWidth / 2, Look::trackSourceY,
                Look::trackSourceWidth - Look::trackSourceWidth / 2, Look::trackSourceHeight);
    return picture;
}

inline juce::Image opaqueCapPicture()
{
    using Look = SequencerFaderLookAndFeel;
    juce::Image picture (juce::Image::ARGB, 1536, 1024, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colours::white);
    g.fillRect (Look::capSourceX, Look::capSourceY, Look::capSourceWidth, Look::capSourceHeight);
    return picture;
}

/** A fader drawn over the given area with its cap at the given position, on a transparent canvas reaching 4 pixels past
    the area, with the given fill on entry. */
inline juce::Image drawFader (SequencerFaderLookAndFeel& look, juce::Rectangle<int> area, float sliderPos,
                              juce::Slider::SliderStyle style = juce::Slider::LinearVertical,
                              juce::Colour fillOnEntry = juce::Colours::lime)
{
    juce::Image canvas (juce::Image::ARGB, juce::jmax (1, area.getRight() + 4), juce::jmax (1, area.getBottom() + 4), true);
    juce::Graphics g (canvas);
    g.setColour (fillOnEntry);
    juce::Slider slider;
    look.drawLinearSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           sliderPos, 0.0f, 0.0f, style, slider);
    return canvas;
}
