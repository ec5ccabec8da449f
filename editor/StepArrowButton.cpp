#include "editor/StepArrowButton.h"

juce::Path makeStepArrow (juce::Rectangle<float> area, bool pointsRight)
{
    // About the size the arrow characters have in a text button's font.
    const auto height = juce::jmin (area.getWidth(), area.getHeight()) * 0.3f;
    const auto width = height * 0.87f;
    const auto box = juce::Rectangle<float> (width, height).withCentre (area.getCentre());

    const auto tipX = pointsRight ? box.getRight() : box.getX();
    const auto baseX = pointsRight ? box.getX() : box.getRight();

    juce::Path arrow;
    arrow.addTriangle (baseX, box.getY(), tipX, box.getCentreY(), baseX, box.getBottom());
    return arrow;
}

StepArrowButton::StepArrowButton (const juce::String& buttonText, bool pointsRight)
    : juce::TextButton (buttonText), arrowPointsRight (pointsRight)
{
}

// As juce::TextButton paints, with the arrow in the text's colour where the text would be.
void StepArrowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId),
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.fillPath (makeStepArrow (getLocalBounds().toFloat(), arrowPointsRight));
}
