/*
 * Builds the artwork's pixel-level tools: an in-place separable box blur, procedural wood grain
 * written pixel by pixel, and small text and geometry helpers for the panel drawing. blurImage
 * runs boxBlurLine over every row and then every column, three times, reusing one scratch buffer
 * across all lines. The text helpers wrap makeFont and textWidth from the font shim, so all
 * lettering shares one narrowed face and one way of measuring.
 */
#include "ArtworkHelpers.h"

#include "editor/FontShim.h"

#include <cmath>
#include <vector>

namespace
{
/** One box-blur pass over a line of bytes, each channel on its own, edges repeated. */
void boxBlurLine (juce::uint8* data, int count, int stride, int channels, int radius, std::vector<int>& scratch)
{
    // Results go to scratch first, so the sliding sum keeps reading unblurred values; writing into
    // data during the sweep would feed blurred pixels back into later windows.
    scratch.assign ((size_t) (count * channels), 0);
    const auto window = 2 * radius + 1;

    for (int c = 0; c < channels; ++c)
    {
        // The index is clamped to [0, count - 1], which repeats the edge pixels; with radius 2, at
        // (-2) reads pixel 0.
        auto at = [&] (int i) { return (int) data[(size_t) (juce::jlimit (0, count - 1, i) * stride + c)]; };

        int sum = 0;
        // The first window is centred on pixel 0 and holds 2 * radius + 1 samples, with the
        // out-of-range ones taken from pixel 0.
        for (int i = -radius; i <= radius; ++i)
            sum += at (i);

        for (int i = 0; i < count; ++i)
        {
            // Adding half the window rounds to the nearest value: a sum of 10 over a window of 3
            // gives (10 + 1) / 3 = 3.
            scratch[(size_t) (i * channels + c)] = (sum + window / 2) / window;
            // Sliding the window adds the sample that enters and drops the one that leaves, so
            // each pixel costs the same whatever the radius.
            sum += at (i + radius + 1) - at (i - radius);
        }
    }

    // Copying back happens only after every channel of the line has been summed from the original
    // values.
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            data[(size_t) (i * stride + c)] = (juce::uint8) scratch[(size_t) (i * channels + c)];
}
} // namespace

void blurImage (juce::Image& image, int boxRadius)
{
    // The fixed count of four channels per pixel depends on this format.
    jassert (image.getFormat() == juce::Image::ARGB);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    std::vector<int> scratch;

    // Premultiplied channels blur correctly on their own.
    for (int pass = 0; pass < 3; ++pass)
    {
        // Rows come first, then columns; getPixelPointer (x, 0) with lineStride walks down one
        // column.
        for (int y = 0; y < pixels.height; ++y)
            boxBlurLine (pixels.getLinePointer (y), pixels.width, pixels.pixelStride, 4, boxRadius, scratch);

        for (int x = 0; x < pixels.width; ++x)
            boxBlurLine (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride, 4, boxRadius, scratch);
    }
}

void paintWoodGrain (juce::Image& image, juce::Rectangle<int> area, int seed)
{
    // The same seed gives the same three phases, and so the same grain.
    juce::Random random (seed);
    const auto phaseA = random.nextFloat() * 6.28f, phaseB = random.nextFloat() * 6.28f, phaseC = random.nextFloat() * 6.28f;

    const juce::Colour dark (0xff3f2314), mid (0xff6e4024), light (0xff9a6438);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // fx is taken relative to the area's left edge, so the pattern does not depend on
            // where the area lies across the picture; fy stays absolute.
            const auto fy = (float) y, fx = (float) (x - area.getX());

            // Grain lines run down the cheek and wander slowly sideways.
            const auto t = fx + 7.0f * std::sin (fy / 83.0f + phaseA) + 2.5f * std::sin (fy / 21.0f + fx / 17.0f + phaseB);
            auto grain = 0.5f + 0.22f * std::sin (t * 0.55f + phaseC)
                              + 0.16f * std::sin (t * 1.7f + 2.0f * std::sin (fy / 140.0f))
                              + 0.08f * std::sin (t * 4.3f + fy / 300.0f);
            // The terms span 0.5 ± 0.46, so grain already lies in 0.04 to 0.96 before clamping.
            grain = juce::jlimit (0.0f, 1.0f, grain);

            // A grain of 0.25 gives the colour halfway between dark and mid.
            auto colour = grain < 0.5f ? dark.interpolatedWith (mid, grain * 2.0f)
                                       : mid.interpolatedWith (light, (grain - 0.5f) * 2.0f);

            // A rounded cheek: darker towards both edges.
            const auto across = (fx + 0.5f) / (float) area.getWidth();
            // At across = 0.45 the shade is 1; at across = 0, 0.9 cubed is 0.729, which gives
            // 0.60; at across = 1, 1.1 cubed is 1.331, which gives 0.27, raised to 0.3 by the
            // clamp.
            const auto edgeShade = 1.0f - 0.55f * std::pow (std::abs (across - 0.45f) * 2.0f, 3.0f);
            colour = colour.withMultipliedBrightness (juce::jlimit (0.3f, 1.0f, edgeShade));

            image.setPixelAt (x, y, colour);
        }
    }
}

juce::Font panelFont (float height, bool bold, float extraKerning)
{
    return makeFont (height, bold ? juce::Font::bold : juce::Font::plain)
               .withHorizontalScale (0.9f)
               .withExtraKerningFactor (extraKerning);
}

float panelTextWidth (const juce::Font& font, const juce::String& text)
{
    return textWidth (font, text);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                      const juce::Font& font, juce::Colour colour)
{
    // The 8 and 4 pixels of slack keep the glyphs from being clipped by their own box.
    const auto width = panelTextWidth (font, text) + 8.0f;
    const auto height = font.getHeight() + 4.0f;
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (width, height).withCentre (centre), juce::Justification::centred, false);
}

juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angleClockwiseFromUp)
{
    // An angle of 0 points straight up, because screen y grows downward; pi / 2 points to the
    // right.
    return { centre.x + radius * std::sin (angleClockwiseFromUp), centre.y - radius * std::cos (angleClockwiseFromUp) };
}
