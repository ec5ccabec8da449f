#include "editor/OneLineButtonTextLookAndFeel.h"

#include "editor/FontShim.h"

namespace
{
// A little narrower than the limit, so that rounding in the layout cannot tip the line over it.
constexpr float fittingMargin = 0.99f;

// The width that LookAndFeel_V2::drawButtonText sets the text in: the button less an indent on each side that grows with the
// font, up to 2 pixels and a quarter of the button's smaller side (less on a connected edge).
float textAreaWidth (const juce::TextButton& button, const juce::Font& font)
{
    const auto indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f),
                                    2 + juce::jmin (button.getWidth(), button.getHeight()) / 4);
    return static_cast<float> (button.getWidth() - 2 * indent);
}
} // namespace

juce::Font OneLineButtonTextLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto font = LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    const auto squashedWidth = textWidth (font, button.getButtonText().trim()) * juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const auto areaWidth = textAreaWidth (button, font);

    if (areaWidth <= 0.0f || squashedWidth < areaWidth)
        return font;

    // A smaller font only narrows the indents, so the line still fits between them.
    return font.withHeight (font.getHeight() * areaWidth / squashedWidth * fittingMargin);
}
