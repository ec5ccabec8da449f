/*
 * Renders a still image of the editor panel at a given width. It stretches the visible part of the
 * faceplate artwork over the panel area, draws the captions on top, then paints every knob and
 * sixteen step faders with the editor's own look-and-feel classes, each set to a different sample
 * value.
 */
#include "ArtworkPainters.h"

#include "editor/FaceplateLayout.h"
#include "editor/FontShim.h"
#include "editor/KnobLookAndFeel.h"
#include "editor/SequencerFaderLookAndFeel.h"

juce::Image paintPanelPreview (const juce::Image& faceplate, const juce::Image& knob,
                               const juce::Image& track, const juce::Image& cap, int width)
{
    const auto area = faceplateAreaForEditorSize (width, 10000).withY (0);
    // Passing true clears the new image before any drawing.
    juce::Image preview (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (preview);

    // Only the shown part of the faceplate source is drawn, stretched to fill the whole preview.
    g.drawImage (faceplate, 0, 0, area.getWidth(), area.getHeight(),
                 (int) faceplateShownX, (int) faceplateShownY, (int) faceplateShownWidth, (int) faceplateShownHeight);

    for (const auto& caption : faceplateCaptions (area))
    {
        g.setColour (caption.colour);
        g.setFont (makeFont (caption.fontHeight, juce::Font::bold));
        g.drawText (caption.text, caption.area, caption.justification, true);
    }

    KnobLookAndFeel knobLook (knob);
    SequencerFaderLookAndFeel faderLook (track, cap);
    // A single default slider is passed to every look-and-feel call that requires one.
    juce::Slider slider;
    constexpr auto pi = juce::MathConstants<float>::pi;

    int index = 0;
    for (const auto& k : panelKnobLayout)
    {
        const auto bounds = panelKnobBounds (area, k.x, k.y, panelKnobSize);
        juce::Graphics::ScopedSaveState state (g);
        // Knob values repeat every 11 knobs as 0, 0.1, up to 1.0, drawn across the arc from 1.25π
        // to about 2.78π.
        knobLook.drawRotarySlider (g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                   (float) (index++ % 11) / 10.0f, pi * 1.25f, pi * 2.7777778f, slider);
    }

    for (int i = 0; i < 16; ++i)
    {
        // The slider's own layout keeps the thumb radius free above and below the drawing area.
        const auto bounds = stepFaderBounds (area, i);
        // The indent is 12 px, or half the width when that is smaller: a 20 px wide fader gets 10.
        const auto indent = juce::jmin (12, bounds.getWidth() / 2);
        const auto drawing = bounds.reduced (0, indent);
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (juce::Colours::black);
        // The thumb sits at (i*5)%16 fifteenths of the height below the top. Fader 1 is at 5/15,
        // fader 3 reaches the bottom, and fader 4 goes back up to 4/15.
        faderLook.drawLinearSlider (g, drawing.getX(), drawing.getY(), drawing.getWidth(), drawing.getHeight(),
                                    (float) drawing.getY() + (float) drawing.getHeight() * (float) ((i * 5) % 16) / 15.0f,
                                    0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    }

    return preview;
}
