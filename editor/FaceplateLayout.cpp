/*
 * Holds the picture-pixel places of every faceplate control and turns them into editor rectangles.
 * faceplateAreaForEditorSize fits the shown region of the picture below the header. Every other
 * placement function takes that area and maps picture coordinates through faceplateToEditorPoint
 * and faceplateToEditorLength. Because lengths scale by the area's width alone, a control keeps
 * its picture proportions even where rounding of the area's sides leaves the two axes' scales
 * slightly apart. Nothing here keeps state: the same area and inputs always give the same pixels.
 */
#include "editor/FaceplateLayout.h"

// Each entry gives a knob centre in picture pixels, and each knob is panelKnobSize across. Entries
// with the same y sit in one faceplate row, for example the four filter envelope knobs at 433.2.
const std::array<PanelKnobPosition, 26> panelKnobLayout { {
    { "osca_freq",        718.1f,   134.45f },
    { "osca_pw",          1175.9f,  134.45f },
    { "osca_volume",      1310.0f,  134.45f },
    { "oscb_freq",        718.1f,   284.45f },
    { "oscb_fine",        847.55f,  284.45f },
    { "oscb_pw",          1175.9f,  284.45f },
    { "oscb_volume",      1310.0f,  284.45f },
    { "pmod_filter_env",  718.1f,   433.65f },
    { "pmod_oscb",        850.1f,   433.65f },
    { "noise",            1310.0f,  433.65f },
    { "lfo_freq",         718.1f,   584.1f },
    { "lfo_amount",       915.0f,   584.1f },
    { "glide",            1310.0f,  584.1f },
    { "vcf_freq",         1487.0f,  285.55f },
    { "vcf_reso",         1619.9f,  285.55f },
    { "vcf_env_amount",   1752.8f,  285.55f },
    { "vcf_attack",       1487.0f,  433.2f },
    { "vcf_decay",        1619.9f,  433.2f },
    { "vcf_sustain",      1750.25f, 433.2f },
    { "vcf_release",      1876.5f,  433.2f },
    { "vca_attack",       1484.45f, 585.18f },
    { "vca_decay",        1619.9f,  585.18f },
    { "vca_sustain",      1750.25f, 585.18f },
    { "vca_release",      1876.5f,  585.18f },
    { "master_tune",      2055.4f,  287.0f },
    { "main_volume",      2051.4f,  585.18f },
} };

// The positions column is 2 for every switch but vcf_keyboard, which has 3. Width and height are
// picture pixels; unison is the one small lever at 32 by 58.
const std::array<PanelSwitchPosition, 15> panelSwitchLayout { {
    { "oscb_sync",       847.0f,  143.0f, 2, 42.0f, 78.0f },
    { "osca_saw",        950.0f,  143.0f, 2, 42.0f, 78.0f },
    { "osca_tri",        1015.0f, 143.0f, 2, 42.0f, 78.0f },
    { "osca_square",     1080.0f, 143.0f, 2, 42.0f, 78.0f },
    { "oscb_saw",        950.0f,  293.0f, 2, 42.0f, 78.0f },
    { "oscb_tri",        1015.0f, 293.0f, 2, 42.0f, 78.0f },
    { "oscb_square",     1080.0f, 293.0f, 2, 42.0f, 78.0f },
    { "pmod_freq_a",     1015.0f, 445.0f, 2, 42.2f, 68.2f },
    { "pmod_vcf",        1081.0f, 445.0f, 2, 42.2f, 68.2f },
    { "unison",          1183.0f, 445.0f, 2, 32.0f, 58.0f },
    { "lfo_shape",       816.0f,  586.0f, 2, 42.0f, 78.0f },
    { "lfo_dest_freq",   1051.0f, 586.0f, 2, 42.0f, 78.0f },
    { "lfo_dest_pwm",    1117.0f, 586.0f, 2, 42.0f, 78.0f },
    { "lfo_dest_filter", 1183.0f, 586.0f, 2, 42.0f, 78.0f },
    { "vcf_keyboard",    1882.0f, 293.0f, 3, 42.0f, 78.0f },
} };

// Rows 1-2-3, 4-5-6 and 7-8-9 from the top, the 0 below the 8.
const std::array<juce::Point<float>, 10> keypadLayout { {
    { 205.0f, 455.0f },
    { 140.0f, 230.0f }, { 205.0f, 230.0f }, { 270.0f, 230.0f },
    { 140.0f, 302.0f }, { 205.0f, 302.0f }, { 270.0f, 302.0f },
    { 140.0f, 375.0f }, { 205.0f, 375.0f }, { 270.0f, 375.0f },
} };

//==============================================================================
juce::Rectangle<int> faceplateAreaForEditorSize (int editorWidth, int editorHeight)
{
    // Held at zero, so a window lower than the header gives an empty area rather than a negative
    // height.
    const int available = juce::jmax (0, editorHeight - headerHeight);

    int width = editorWidth;
    // The full width is tried first. For an editor of 1450 by 545, available is 495 and 1450 /
    // 3.2059 rounds to 452, which fits, so the area stays 1450 wide.
    int height = juce::roundToInt (static_cast<float> (editorWidth) / faceplateAspectRatio);

    if (height > available)
    {
        // Taken only when the width-fitted height is too tall. For 1920 by 500, 599 exceeds 450,
        // so the width becomes round (450 * 3.2059) = 1443.
        height = available;
        width = juce::roundToInt (static_cast<float> (available) * faceplateAspectRatio);
    }

    // The halves use integer division, so an odd leftover goes to the right or bottom. The 1443
    // wide area starts at 960 - 721 = 239 and leaves 238 pixels on the right; the 1450 by 545 case
    // gives y = 247 + 50 - 226 = 71.
    return { editorWidth / 2 - width / 2, available / 2 + headerHeight - height / 2, width, height };
}

int faceplateToEditorLength (juce::Rectangle<int> faceplateArea, float length)
{
    // For example, a knob of 82.08 picture pixels in an area 1450 wide is 82.08 / 2164 * 1450 =
    // 54.998, which rounds to 55 editor pixels. A height uses the same width-based factor.
    return juce::roundToInt ((length / faceplateShownWidth) * static_cast<float> (faceplateArea.getWidth()));
}

juce::Point<int> faceplateToEditorPoint (juce::Rectangle<int> faceplateArea, float x, float y)
{
    // The shown origin (4, 22) is subtracted first, so it lands on the area's corner. In the area
    // {0, 71, 1450, 452}, osca_freq at (718.1, 134.45) maps to x = round (714.1 / 2164 * 1450) =
    // 478 and y = 71 + round (112.45 / 675 * 452) = 146.
    return { faceplateArea.getX() + juce::roundToInt (((x - faceplateShownX) / faceplateShownWidth) * static_cast<float> (faceplateArea.getWidth())),
             faceplateArea.getY() + juce::roundToInt (((y - faceplateShownY) / faceplateShownHeight) * static_cast<float> (faceplateArea.getHeight())) };
}

juce::Rectangle<int> centredFaceplateBounds (juce::Rectangle<int> faceplateArea, float centreX, float centreY,
                                             float width, float height)
{
    const auto centre = faceplateToEditorPoint (faceplateArea, centreX, centreY);
    const int w = faceplateToEditorLength (faceplateArea, width);
    const int h = faceplateToEditorLength (faceplateArea, height);
    // The half sizes are integer halves of the rounded sizes. The 55 pixel knob centred at (478,
    // 146) gets its corner at (451, 119).
    return { centre.x - w / 2, centre.y - h / 2, w, h };
}

juce::Rectangle<int> panelKnobBounds (juce::Rectangle<int> faceplateArea, float centreX, float centreY, float size)
{
    // A knob is a square: its size serves as both width and height.
    return centredFaceplateBounds (faceplateArea, centreX, centreY, size, size);
}

juce::Rectangle<int> stepFaderBounds (juce::Rectangle<int> faceplateArea, int index)
{
    // Indices 0 to 7 fill the upper row at y 259 and 8 to 15 the lower row at 378, both with a
    // pitch of 33.5. Index 9, for example, sits at x = 364.7 + 33.5 = 398.2.
    const float x = 364.7f + static_cast<float> (index % 8) * 33.5f;
    const float y = index < 8 ? 259.0f : 378.0f;
    // In an area 1450 wide, the offsets 14 and 50 round to 9 and 34, and the sizes 28 and 100
    // round to 19 and 67. The fader therefore reaches 9 pixels left of its centre and 10 right of
    // it.
    const auto centre = faceplateToEditorPoint (faceplateArea, x, y);

    // The offsets are rounded on their own, not taken as halves of the rounded sizes.
    return { centre.x - faceplateToEditorLength (faceplateArea, 14.0f),
             centre.y - faceplateToEditorLength (faceplateArea, 50.0f),
             faceplateToEditorLength (faceplateArea, 28.0f),
             faceplateToEditorLength (faceplateArea, 100.0f) };
}

juce::Rectangle<int> keypadKeyBounds (juce::Rectangle<int> faceplateArea, int digit)
{
    // The digit indexes keypadLayout directly with no check, so it must be 0 to 9. Entry 0 is the
    // key below the 8.
    const auto centre = keypadLayout[static_cast<size_t> (digit)];
    const auto p = faceplateToEditorPoint (faceplateArea, centre.x, centre.y);
    // As with the faders, the offset is rounded on its own. At width 1450, 28 rounds to 19 and 56
    // to 38, so each key is 38 square with its corner 19 pixels up and left of the centre.
    const int offset = faceplateToEditorLength (faceplateArea, keypadKeySize / 2.0f);
    const int size = faceplateToEditorLength (faceplateArea, keypadKeySize);
    return { p.x - offset, p.y - offset, size, size };
}

// This is for controls whose place is given by their top-left corner rather than their centre.
// Both sizes are scaled by the area's width.
static juce::Rectangle<int> boundsFromFaceplateCorner (juce::Rectangle<int> faceplateArea, float x, float y,
                                                       float width, float height)
{
    const auto topLeft = faceplateToEditorPoint (faceplateArea, x, y);
    return { topLeft.x, topLeft.y,
             faceplateToEditorLength (faceplateArea, width),
             faceplateToEditorLength (faceplateArea, height) };
}

juce::Rectangle<int> seqOnButtonBounds (juce::Rectangle<int> faceplateArea)
{
    return boundsFromFaceplateCorner (faceplateArea, 571.7f, 184.0f, 58.0f, 27.0f);
}

juce::Rectangle<int> presetDisplayBounds (juce::Rectangle<int> faceplateArea)
{
    return boundsFromFaceplateCorner (faceplateArea, 112.0f, 123.3f, 185.0f, 83.5f);
}

juce::Rectangle<int> presetDownButtonBounds (juce::Rectangle<int> faceplateArea)
{
    // The down and up buttons share their size and row and differ only in x, 137 picture pixels
    // apart.
    return boundsFromFaceplateCorner (faceplateArea, 121.0f, 454.0f, 55.0f, 52.0f);
}

juce::Rectangle<int> presetUpButtonBounds (juce::Rectangle<int> faceplateArea)
{
    return boundsFromFaceplateCorner (faceplateArea, 258.0f, 454.0f, 55.0f, 52.0f);
}

juce::Rectangle<int> allControlsPanelBounds (int editorWidth, int editorHeight)
{
    // The all-controls page does not depend on the faceplate area. It spans the full width and
    // everything below the header, and its height is held at zero for very low windows.
    return { 0, headerHeight, editorWidth, juce::jmax (0, editorHeight - headerHeight) };
}

//==============================================================================
std::array<FaceplateCaption, 4> faceplateCaptions (juce::Rectangle<int> faceplateArea)
{
    // Both helpers capture the area by value, so every caption is mapped through the same
    // rectangle.
    const auto captionArea = [faceplateArea] (float x, float y, float width, float height)
    {
        return boundsFromFaceplateCorner (faceplateArea, x, y, width, height).toFloat();
    };

    const auto fontHeight = [faceplateArea] (float height)
    {
        // The font height is rounded to whole editor pixels before it becomes a float. For
        // example, 16 picture pixels at width 1450 is 10.72, which gives 11.
        return static_cast<float> (faceplateToEditorLength (faceplateArea, height));
    };

    const juce::Colour captionColour (0xe6ffffff);

    // The captions are listed in painting order. The fourth caption carries its own colour instead
    // of captionColour.
    return { {
        { "16-STEP SEQUENCER",         captionArea (337.7f, 181.0f, 190.0f, 24.0f), fontHeight (16.0f), juce::Justification::centredLeft, captionColour },
        { "1-8",                       captionArea (350.7f, 310.0f, 60.0f, 14.0f),  fontHeight (11.0f), juce::Justification::centredLeft, captionColour },
        { "9-16",                      captionArea (350.7f, 429.0f, 60.0f, 14.0f),  fontHeight (11.0f), juce::Justification::centredLeft, captionColour },
        { "Korvanel  MIDI CONTROLLER", captionArea (1430.0f, 94.0f, 520.0f, 28.0f), fontHeight (22.0f), juce::Justification::centredLeft, juce::Colour (0xebffffff) },
    } };
}
