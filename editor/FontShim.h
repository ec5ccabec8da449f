#pragma once

#include <juce_graphics/juce_graphics.h>

/** Builds the default typeface at the given height and style (juce::Font::plain, bold, italic) on JUCE 7 and JUCE 8 alike. */
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
   #else
    return juce::Font (height, styleFlags);
   #endif
}

/** Width in pixels of the text set in the given font; JUCE 8 measures through GlyphArrangement. */
inline float textWidth (const juce::Font& font, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
   #else
    return font.getStringWidthFloat (text);
   #endif
}
