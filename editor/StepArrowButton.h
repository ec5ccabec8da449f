#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The filled triangle of a step button, pointing left or right, centred in the area and scaled to its smaller side. */
juce::Path makeStepArrow (juce::Rectangle<float> area, bool pointsRight);

/** A text button that draws its arrow as a shape instead of its text: the default typeface may have no glyph for the arrow
    characters, and JUCE then shows a box or nothing. The text stays the button's name, for accessibility and tests. */
class StepArrowButton : public juce::TextButton
{
public:
    StepArrowButton (const juce::String& buttonText, bool pointsRight);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const bool arrowPointsRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepArrowButton)
};
