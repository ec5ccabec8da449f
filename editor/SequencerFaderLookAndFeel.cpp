/*
 * Works out where a vertical step fader's slot, frame and cap lie for a given box and thumb
 * position, then paints the fader from those shapes and two pictures. sequencerFaderGeometry is a
 * pure calculation that holds all the sizing, so drawLinearSlider only paints. It paints the track
 * silhouette, the gradient slot, the frame, the cap picture, the shadow, the cap body, the cap
 * outline and the centre line, in that order, so each later layer covers the earlier ones.
 */
#include "editor/SequencerFaderLookAndFeel.h"

SequencerFaderGeometry sequencerFaderGeometry (int x, int y, int width, int height, float sliderPos) noexcept
{
    SequencerFaderGeometry geometry {};

    // The slot is centred on the box. For width 24 it is 4 wide and starts at x + 12 - 2 = x + 10.
    // For width 5 the floors give width 2 and offset 1.
    const auto slotWidth = juce::jmax (2, width / 6);
    const auto slotX = x + width / 2 - juce::jmax (1, width / 12);
    geometry.slot = { (float) slotX, (float) (y + 5), (float) slotWidth, (float) (height - 10) };
    geometry.slotCornerSize = (float) slotWidth * 0.35f;

    geometry.outline = { (float) x + 0.5f, (float) y + 0.5f, (float) width - 1.0f, (float) height - 1.0f };

    // The cap is never smaller than 12 by 10, whatever the box size. For width 30 it is
    // round(27.6) = 28 wide and starts at x + 1.
    const auto capWidth = juce::jmax (12, juce::roundToInt ((float) width * 0.92f));
    const auto capHeight = juce::jmax (10, juce::roundToInt ((float) height * 0.19f));
    const auto capX = x + (width - capWidth) / 2;
    // The cap is centred on the thumb position. For sliderPos 100 and capHeight 19 it gives capY =
    // 100 - 9 = 91.
    auto capY = juce::roundToInt (sliderPos) - capHeight / 2;

    // Only the bottom limit is taken when the top one held: a fader lower than its cap lets the cap stick out above.
    if (capY < y)
        capY = y;
    else
        capY = juce::jmin (capY, y + height - capHeight);

    geometry.cap = { capX, capY, capWidth, capHeight };

    const auto cx = (float) capX, cy = (float) capY, cw = (float) capWidth, ch = (float) capHeight;
    geometry.shadow = { cx + 1.0f, cy + 2.0f, cw, ch };
    geometry.capOutline = { cx + 0.5f, cy + 0.5f, juce::jmax (0.0f, cw - 1.0f), juce::jmax (0.0f, ch - 1.0f) };
    // The centre line covers the middle 68% of the cap's width and is 1.6 pixels tall, centred
    // vertically. For cw 28 it starts 4.48 in.
    geometry.centreLine = { cx + cw * 0.16f, cy + ch * 0.5f - 0.8f, cw * 0.68f, 1.6f };

    return geometry;
}

//==============================================================================
SequencerFaderLookAndFeel::SequencerFaderLookAndFeel (juce::Image trackPicture, juce::Image capPicture)
    : trackImage (std::move (trackPicture)),
      capImage (std::move (capPicture))
{
}

SequencerFaderLookAndFeel::~SequencerFaderLookAndFeel() = default;

void SequencerFaderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float, float,
                                                  juce::Slider::SliderStyle style, juce::Slider&)
{
    // Any other slider style, or a missing picture, draws nothing at all, with no fallback
    // drawing.
    if (style != juce::Slider::LinearVertical || ! trackImage.isValid() || ! capImage.isValid())
        return;

    const auto geometry = sequencerFaderGeometry (x, y, width, height, sliderPos);

    // High-quality resampling is used because both pictures are scaled to whatever box size the
    // slider is given.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Filled with whatever fill the graphics holds on entry: the track shows as a silhouette of its opaque parts.
    g.drawImage (trackImage, x, y, width, height,
                 trackSourceX, trackSourceY, trackSourceWidth, trackSourceHeight, true);

    const auto& slot = geometry.slot;
    juce::ColourGradient slotFill (juce::Colour (0xff555b5b), slot.getX(), slot.getY(),
                                   juce::Colour (0xffd1d2ca), slot.getRight(), slot.getY(), false);
    slotFill.addColour (0.5, juce::Colour (0xff929795));
    g.setGradientFill (slotFill);
    g.fillRoundedRectangle (slot, geometry.slotCornerSize);

    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (geometry.outline, 2.5f, 1.0f);

    const auto& cap = geometry.cap;
    g.drawImage (capImage, cap.getX(), cap.getY(), cap.getWidth(), cap.getHeight(),
                 capSourceX, capSourceY, capSourceWidth, capSourceHeight, true);

    g.setColour (juce::Colour (0x80000000));
    g.fillRoundedRectangle (geometry.shadow, 2.0f);

    const auto capArea = cap.toFloat();
    juce::ColourGradient bodyFill (juce::Colour (0xff555a5a), capArea.getX(), capArea.getY(),
                                   juce::Colour (0xff111414), capArea.getX(), capArea.getBottom(), false);
    bodyFill.addColour (0.45, juce::Colour (0xff292d2d));
    g.setGradientFill (bodyFill);
    g.fillRoundedRectangle (capArea, 2.0f);

    g.setColour (juce::Colour (0xff858a89));
    g.drawRoundedRectangle (geometry.capOutline, 2.0f, 0.8f);

    g.setColour (juce::Colour (0xffeeeadd));
    g.fillRoundedRectangle (geometry.centreLine, 0.8f);
}
