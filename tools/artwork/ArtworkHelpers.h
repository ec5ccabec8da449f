#pragma once

#include <juce_graphics/juce_graphics.h>

/** Softens an ARGB image with three box-blur passes each way (close to a Gaussian of about the given radius).
    Pictures that the editor shrinks twenty-fold need this: its resampler only averages four neighbouring pixels. */
void blurImage (juce::Image& image, int boxRadius);

/** Fills the rectangle with vertical wood grain, the same for the same seed. */
void paintWoodGrain (juce::Image& image, juce::Rectangle<int> area, int seed);

/** Panel lettering: the default sans-serif typeface, slightly narrowed and spread. */
juce::Font panelFont (float height, bool bold = true, float extraKerning = 0.06f);

/** Draws one line of text centred on a point. */
void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                      const juce::Font& font, juce::Colour colour);

/** Width of a line of text in the given font. */
float panelTextWidth (const juce::Font& font, const juce::String& text);

/** A point at the given distance from a centre, in a direction measured clockwise from straight up. */
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angleClockwiseFromUp);
