#pragma once

#include <juce_graphics/juce_graphics.h>

/** The four pictures the editor draws, at the sizes the editor relies on. */
juce::Image paintFaceplate();     // 2172 x 724, RGB
juce::Image paintKnob();          // 1254 x 1254, ARGB
juce::Image paintFaderTrack();    // 1024 x 1536, ARGB
juce::Image paintFaderCap();      // 1536 x 1024, ARGB

/** The faceplate's shown region at the given width with knobs and step faders drawn by the editor's looks over it,
    for checking the art at the size the editor shows it. */
juce::Image paintPanelPreview (const juce::Image& faceplate, const juce::Image& knob,
                               const juce::Image& track, const juce::Image& cap, int width);
