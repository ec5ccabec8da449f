#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/*  Where everything of the editor window goes. Positions on the faceplate page are given in pixels of the faceplate
    picture and mapped into the editor through faceplateArea, the rectangle the picture's shown region is stretched into.
    All arithmetic is single precision and rounds with juce::roundToInt, so every size of window lands on the same pixels.
*/

/** Height of the header row; both pages lie below it. */
constexpr int headerHeight = 50;

/** Size of the whole faceplate picture, in its own pixels. */
constexpr int faceplatePictureWidth = 2172;
constexpr int faceplatePictureHeight = 724;

/** The region of the faceplate picture that the editor shows: its origin and size in picture pixels. */
constexpr float faceplateShownX = 4.0f;
constexpr float faceplateShownY = 22.0f;
constexpr float faceplateShownWidth = 2164.0f;
constexpr float faceplateShownHeight = 675.0f;

/** Width over height of the shown region. */
constexpr float faceplateAspectRatio = faceplateShownWidth / faceplateShownHeight;

//==============================================================================
struct PanelKnobPosition
{
    const char* parameterId;
    float x;
    float y;
};

struct PanelSwitchPosition
{
    const char* parameterId;
    float x;
    float y;
    int positions;
    float width;
    float height;
};

/** Diameter of every faceplate knob, in picture pixels. */
constexpr float panelKnobSize = 82.08f;

/** The 26 faceplate knobs (centres in picture pixels), in the order the editor creates them. */
extern const std::array<PanelKnobPosition, 26> panelKnobLayout;

/** The 15 faceplate lever switches (centres and sizes in picture pixels), in the order the editor creates them. */
extern const std::array<PanelSwitchPosition, 15> panelSwitchLayout;

/** Centres of the keypad keys, indexed by digit; every key is keypadKeySize square. */
extern const std::array<juce::Point<float>, 10> keypadLayout;
constexpr float keypadKeySize = 56.0f;

//==============================================================================
/** The rectangle the faceplate picture fills in an editor of the given size: as wide as the editor unless the space
    below the header is too low, then as high as that space; centred in the space below the header. */
juce::Rectangle<int> faceplateAreaForEditorSize (int editorWidth, int editorHeight);

/** A length in picture pixels as editor pixels; widths and heights both scale with the area's width. */
int faceplateToEditorLength (juce::Rectangle<int> faceplateArea, float length);

/** A point of the picture as an editor point. */
juce::Point<int> faceplateToEditorPoint (juce::Rectangle<int> faceplateArea, float x, float y);

/** A control of the given picture size centred on a picture point (the half sizes are whole numbers halved). */
juce::Rectangle<int> centredFaceplateBounds (juce::Rectangle<int> faceplateArea, float centreX, float centreY,
                                             float width, float height);

juce::Rectangle<int> panelKnobBounds (juce::Rectangle<int> faceplateArea, float centreX, float centreY, float size);

/** Step fader of the given index (0..15): steps 1-8 form the upper row, 9-16 the lower one. */
juce::Rectangle<int> stepFaderBounds (juce::Rectangle<int> faceplateArea, int index);

juce::Rectangle<int> keypadKeyBounds (juce::Rectangle<int> faceplateArea, int digit);
juce::Rectangle<int> seqOnButtonBounds (juce::Rectangle<int> faceplateArea);
juce::Rectangle<int> presetDisplayBounds (juce::Rectangle<int> faceplateArea);
juce::Rectangle<int> presetDownButtonBounds (juce::Rectangle<int> faceplateArea);
juce::Rectangle<int> presetUpButtonBounds (juce::Rectangle<int> faceplateArea);

/** The all-controls page: the whole window below the header. */
juce::Rectangle<int> allControlsPanelBounds (int editorWidth, int editorHeight);

//==============================================================================
/** The header row's controls keep these bounds at every window size. */
struct HeaderRowBounds
{
    juce::Rectangle<int> midiOutputLabel { 335, 2, 65, 20 };
    juce::Rectangle<int> midiOutputBox { 400, 8, 250, 30 };
    juce::Rectangle<int> midiChannelLabel { 660, 2, 60, 20 };
    juce::Rectangle<int> midiChannelBox { 720, 8, 60, 30 };
    juce::Rectangle<int> midiStatusLabel { 790, 8, 175, 30 };
    juce::Rectangle<int> panelButton { 970, 8, 70, 30 };
    juce::Rectangle<int> allCcButton { 1045, 8, 70, 30 };
    juce::Rectangle<int> sendAllButton { 1120, 8, 92, 30 };
    juce::Rectangle<int> creditsButton { 1217, 8, 82, 30 };
    juce::Rectangle<int> title { 14, 2, 320, 24 };
};

//==============================================================================
/** One text that the editor paints over the faceplate picture. */
struct FaceplateCaption
{
    juce::String text;
    juce::Rectangle<float> area;
    float fontHeight;
    juce::Justification justification;
    juce::Colour colour;
};

/** The sequencer heading, the two step-row labels and the line under the panel's heading, in painting order. */
std::array<FaceplateCaption, 4> faceplateCaptions (juce::Rectangle<int> faceplateArea);
