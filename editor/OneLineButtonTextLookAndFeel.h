#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's look, for a text button whose text must stay on one line at any size. JUCE squashes a line only so far before it
    breaks it into smaller lines; where the text in JUCE's font would need more, the font is made just small enough that the
    squashed line fits. */
class OneLineButtonTextLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
};
