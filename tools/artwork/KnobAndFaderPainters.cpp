#include "ArtworkHelpers.h"
#include "ArtworkPainters.h"

#include "editor/SequencerFaderLookAndFeel.h"

namespace
{
constexpr auto pi = juce::MathConstants<float>::pi;

/** Direction of the knob's pointer: the knob look turns the picture by the slider's angle less 45 degrees. */
constexpr float knobPointerAngle = 32.0f * pi / 180.0f;

juce::ColourGradient radialGradient (juce::Point<float> centre, float radius,
                                     std::initializer_list<std::pair<double, juce::uint32>> stops)
{
    auto first = *stops.begin();
    auto last = *(stops.end() - 1);
    juce::ColourGradient gradient (juce::Colour (first.second), centre,
                                   juce::Colour (last.second), centre.translated (radius, 0.0f), true);

    for (const auto& stop : stops)
        if (stop.first > 0.0 && stop.first < 1.0)
            gradient.addColour (stop.first, juce::Colour (stop.second));

    return gradient;
}
} // namespace

juce::Image paintKnob()
{
    constexpr int size = 1254;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    const juce::Point<float> centre (size * 0.5f, size * 0.5f);
    const auto outer = 560.0f;           // the knurled skirt's outer edge
    const auto skirtInner = outer * 0.80f;
    const auto top = outer * 0.74f;      // the flat top face

    // Everything is lit evenly all round: the picture turns, so no light may come from one side.
    g.setGradientFill (radialGradient (centre, 620.0f, { { 0.0, 0x99000000 }, { (double) (outer / 620.0f), 0x99000000 },
                                                         { 0.95, 0x14000000 }, { 1.0, 0x00000000 } }));
    g.fillEllipse (juce::Rectangle<float> (1240.0f, 1240.0f).withCentre (centre));

    // Knurled skirt: a scalloped rim with twenty ridges.
    constexpr int ridges = 20;
    constexpr float ridgeDepth = 26.0f;
    juce::Path rim;

    for (int k = 0; k <= ridges * 24; ++k)
    {
        const auto angle = 2.0f * pi * (float) k / (float) (ridges * 24);
        const auto radius = outer - ridgeDepth * (0.5f - 0.5f * std::cos ((float) ridges * angle));
        const auto p = pointOnCircle (centre, radius, angle);
        k == 0 ? rim.startNewSubPath (p) : rim.lineTo (p);
    }

    rim.closeSubPath();
    g.setGradientFill (radialGradient (centre, outer, { { 0.0, 0xff2a2c2e }, { (double) (skirtInner / outer), 0xff1c1d1f },
                                                        { 1.0, 0xff070707 } }));
    g.fillPath (rim);

    // Each ridge has a lit flank and a shaded one.
    for (int k = 0; k < ridges; ++k)
    {
        const auto from = 2.0f * pi * (float) k / (float) ridges;
        const auto halfRidge = pi / (float) ridges;
        juce::Path lit;
        lit.addPieSegment (juce::Rectangle<float> (outer * 2.0f, outer * 2.0f).withCentre (centre),
                           from - halfRidge * 0.5f, from + halfRidge * 0.45f, skirtInner / outer);
        g.setColour (juce::Colour (0x26ffffff));
        g.fillPath (lit);
    }

    // A bevel between skirt and top face, then the top face itself.
    g.setColour (juce::Colour (0xff34373a));
    g.fillEllipse (juce::Rectangle<float> (skirtInner * 2.0f, skirtInner * 2.0f).withCentre (centre));

    g.setGradientFill (radialGradient (centre, top, { { 0.0, 0xff2c2f32 }, { 0.7, 0xff232528 }, { 1.0, 0xff18191b } }));
    g.fillEllipse (juce::Rectangle<float> (top * 2.0f, top * 2.0f).withCentre (centre));

    g.setColour (juce::Colour (0xff4a4e52));
    g.drawEllipse (juce::Rectangle<float> (top * 2.0f, top * 2.0f).withCentre (centre), 12.0f);

    // The white pointer line, from near the centre across the top face to the rim.
    g.setColour (juce::Colour (0xfff4f3ee));
    g.drawLine (juce::Line<float> (pointOnCircle (centre, outer * 0.20f, knobPointerAngle),
                                   pointOnCircle (centre, outer * 0.90f, knobPointerAngle)), 64.0f);
    g.fillEllipse (juce::Rectangle<float> (64.0f, 64.0f).withCentre (pointOnCircle (centre, outer * 0.20f, knobPointerAngle)));
    g.fillEllipse (juce::Rectangle<float> (64.0f, 64.0f).withCentre (pointOnCircle (centre, outer * 0.90f, knobPointerAngle)));

    blurImage (image, 9);
    return image;
}

juce::Image paintFaderTrack()
{
    juce::Image image (juce::Image::ARGB, 1024, 1536, true);
    juce::Graphics g (image);

    using Look = SequencerFaderLookAndFeel;
    const juce::Rectangle<float> region ((float) Look::trackSourceX, (float) Look::trackSourceY,
                                         (float) Look::trackSourceWidth, (float) Look::trackSourceHeight);

    // Scale marks down both sides of the plate, evenly over the travel.
    constexpr int marks = 9;
    const auto markHeight = 34.0f;

    for (int k = 0; k < marks; ++k)
    {
        const auto y = region.getY() + 40.0f + (region.getHeight() - 80.0f - markHeight) * (float) k / (float) (marks - 1);
        g.setColour (juce::Colour (0xff6f7577));
        g.fillRoundedRectangle (region.getX(), y, region.getWidth(), markHeight, 8.0f);
    }

    // The plate the fader slot is cut into.
    const auto plate = region.reduced (58.0f, 0.0f);
    juce::ColourGradient plateFill (juce::Colour (0xff0c0d0e), plate.getX(), 0.0f,
                                    juce::Colour (0xff0c0d0e), plate.getRight(), 0.0f, false);
    plateFill.addColour (0.5, juce::Colour (0xff25292b));
    g.setGradientFill (plateFill);
    g.fillRoundedRectangle (plate, 56.0f);

    g.setColour (juce::Colour (0xff3c4244));
    g.drawRoundedRectangle (plate.reduced (6.0f), 50.0f, 12.0f);

    // The slot.
    g.setColour (juce::Colour (0xff020202));
    g.fillRoundedRectangle (juce::Rectangle<float> (46.0f, region.getHeight() - 130.0f).withCentre (region.getCentre()), 23.0f);

    blurImage (image, 7);
    return image;
}

juce::Image paintFaderCap()
{
    juce::Image image (juce::Image::ARGB, 1536, 1024, true);
    juce::Graphics g (image);

    using Look = SequencerFaderLookAndFeel;
    const juce::Rectangle<float> region ((float) Look::capSourceX, (float) Look::capSourceY,
                                         (float) Look::capSourceWidth, (float) Look::capSourceHeight);

    // A soft shadow under the cap.
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (region.translated (0.0f, 40.0f).expanded (30.0f), 110.0f);

    juce::ColourGradient body (juce::Colour (0xff63696a), 0.0f, region.getY(),
                               juce::Colour (0xff121515), 0.0f, region.getBottom(), false);
    body.addColour (0.45, juce::Colour (0xff2d3232));
    g.setGradientFill (body);
    g.fillRoundedRectangle (region, 70.0f);

    // Ribs across the grip, a lit edge over a shaded one.
    const auto ribArea = region.reduced (40.0f, 0.0f);
    for (int k = 1; k <= 4; ++k)
    {
        for (const auto side : { -1.0f, 1.0f })
        {
            const auto y = region.getCentreY() + side * (40.0f + 64.0f * (float) k) - 17.0f;
            g.setColour (juce::Colour (0x30ffffff));
            g.fillRect (ribArea.getX(), y, ribArea.getWidth(), 14.0f);
            g.setColour (juce::Colour (0x50000000));
            g.fillRect (ribArea.getX(), y + 14.0f, ribArea.getWidth(), 20.0f);
        }
    }

    g.setColour (juce::Colour (0xff8a908f));
    g.drawRoundedRectangle (region.reduced (6.0f), 64.0f, 12.0f);

    // The light line across the middle.
    g.setColour (juce::Colour (0xffeeeadd));
    g.fillRoundedRectangle (juce::Rectangle<float> (region.getWidth() * 0.78f, 40.0f).withCentre (region.getCentre()), 20.0f);

    blurImage (image, 5);
    return image;
}
