/*
 * Checks the faceplate layout functions in six ways. Every control's rectangle is compared at
 * three editor sizes with the hand-worked expectations. The knob and switch tables must each cover
 * the CC parameter table once. It also checks how the area is fitted and centred below the header,
 * how exact halves round, how captions scale, and that the step-row labels stay clear of the
 * faders at six sizes. boundsFromLayout is the one place that maps an expectation row to the
 * layout function it is checked with.
 */
#include "editor/FaceplateLayout.h"
#include "editor/FontShim.h"
#include "engine/CcParameterTable.h"
#include "unit/EditorLayoutExpectations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace editor_expectations;

namespace
{
// Returns the rectangle the layout gives the row's control within area. Index picks the knob or
// switch table entry, the step fader or the keypad digit. Size is used only for AllControlsPanel,
// which does not depend on the faceplate.
juce::Rectangle<int> boundsFromLayout (Control control, int index, juce::Rectangle<int> area, EditorSize size)
{
    const auto i = static_cast<size_t> (index);

    switch (control)
    {
        case Control::FaceplateArea:    return area;
        case Control::Knob:             return panelKnobBounds (area, panelKnobLayout[i].x, panelKnobLayout[i].y, panelKnobSize);
        // Knobs pass their picture position and the shared panelKnobSize; switches pass their own
        // width and height.
        case Control::Switch:           return centredFaceplateBounds (area, panelSwitchLayout[i].x, panelSwitchLayout[i].y,
                                                                       panelSwitchLayout[i].width, panelSwitchLayout[i].height);
        case Control::SeqOnButton:      return seqOnButtonBounds (area);
        case Control::StepFader:        return stepFaderBounds (area, index);
        case Control::PresetDisplay:    return presetDisplayBounds (area);
        case Control::PresetDownButton: return presetDownButtonBounds (area);
        case Control::PresetUpButton:   return presetUpButtonBounds (area);
        case Control::KeypadKey:        return keypadKeyBounds (area, index);
        case Control::AllControlsPanel: return allControlsPanelBounds (size.width, size.height);
    }

    // Reached only for a value outside the enum; the empty rectangle then fails the comparison.
    return {};
}
} // namespace

TEST (FaceplateLayout, EveryControlLandsOnItsPixelsAtTheSmallestInitialAndLargestSize)
{
    for (size_t s = 0; s < editorSizes.size(); ++s)
    {
        const auto size = editorSizes[s];
        // The area is computed once per size and shared by every row.
        const auto area = faceplateAreaForEditorSize (size.width, size.height);

        for (const auto& row : expectedFaceplateBounds)
            EXPECT_EQ (boundsFromLayout (row.control, row.index, area, size), row.bounds[s])
                << row.name << " (" << row.index << ") at " << size.width << " x " << size.height;
    }

    // The knob and switch rows of the expectations name the layout rows they check.
    for (const auto& row : expectedFaceplateBounds)
    {
        // Ties each row's index to its name, so bounds compared by index belong to the parameter
        // the row names.
        if (row.control == Control::Knob)
            EXPECT_STREQ (panelKnobLayout[static_cast<size_t> (row.index)].parameterId, row.name);
        if (row.control == Control::Switch)
            EXPECT_STREQ (panelSwitchLayout[static_cast<size_t> (row.index)].parameterId, row.name);
    }
}

TEST (FaceplateLayout, KnobsAndSwitchesNameEveryControlOnce)
{
    std::set<std::string> knobIds, switchIds;

    for (const auto& knob : panelKnobLayout)
        EXPECT_TRUE (knobIds.insert (knob.parameterId).second) << knob.parameterId << " appears twice";

    for (const auto& panelSwitch : panelSwitchLayout)
    {
        EXPECT_TRUE (switchIds.insert (panelSwitch.parameterId).second) << panelSwitch.parameterId << " appears twice";
        // vcf_keyboard is the only three-position switch; every other switch has two.
        EXPECT_EQ (panelSwitch.positions, std::string (panelSwitch.parameterId) == "vcf_keyboard" ? 3 : 2)
            << panelSwitch.parameterId;
    }

    for (const auto& spec : ccParameterTable)
    {
        // A parameter flagged as a switch must appear among the switches, and any other among the
        // knobs, exactly once.
        const auto& ids = spec.isSwitch ? switchIds : knobIds;
        EXPECT_EQ (ids.count (spec.parameterId), 1u) << spec.parameterId;
    }

    // With every table id found once, equal totals leave no layout entry without a table row.
    EXPECT_EQ (knobIds.size() + switchIds.size(), ccParameterTable.size());
}

TEST (FaceplateLayout, FaceplateAreaFollowsTheNarrowerDimension)
{
    struct Case { int width, height; juce::Rectangle<int> area; };
    // Worked examples: 1450 x 545 leaves 495 pixels under the 50-pixel header, more than the 452
    // the full width needs, so width decides. 1320 x 460 leaves 410, which gives a 1314-wide area
    // and (1320 − 1314) / 2 = 3 on each side. 1320 x 800 gives a 412-high area at 50 + (750 − 412)
    // / 2 = 219.
    const Case cases[] {
        { 1450, 545, { 0, 71, 1450, 452 } },    // width decides, centred below the header
        { 1320, 460, { 3, 50, 1314, 410 } },    // height decides, centred horizontally
        { 1920, 800, { 0, 126, 1920, 599 } },
        { 1920, 460, { 303, 50, 1314, 410 } },  // wide and low: the picture keeps its shape
        { 1320, 800, { 0, 219, 1320, 412 } },
        { 1451, 50,  { 725, 50, 0, 0 } },       // no room below the header: an empty area, nothing fails
        { 1450, 10,  { 725, 50, 0, 0 } },
        { 0, 0,      { 0, 50, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (faceplateAreaForEditorSize (c.width, c.height), c.area) << c.width << " x " << c.height;
}

TEST (FaceplateLayout, NoRoomBelowTheHeaderGivesEmptyControlsAndAnEmptyPage)
{
    // 40 pixels is less than the header, so the area is empty. Every control collapses to the
    // area's position, while the page keeps its width with zero height.
    const auto area = faceplateAreaForEditorSize (1450, 40);

    EXPECT_EQ (panelKnobBounds (area, 718.1f, 134.45f, panelKnobSize), juce::Rectangle<int> (725, 50, 0, 0));
    EXPECT_EQ (stepFaderBounds (area, 15), juce::Rectangle<int> (725, 50, 0, 0));
    EXPECT_EQ (keypadKeyBounds (area, 9), juce::Rectangle<int> (725, 50, 0, 0));
    EXPECT_EQ (allControlsPanelBounds (1450, 40), juce::Rectangle<int> (0, 50, 1450, 0));
}

TEST (FaceplateLayout, LengthsAndPointsRoundExactHalvesToTheEvenNeighbour)
{
    // An area half as wide as the shown picture makes every odd length an exact half.
    const juce::Rectangle<int> area (10, 20, 1082, 1350);

    struct Case { float length; int expected; };
    // Each length is halved and ties go to the even integer: 1 gives 0.5 and so 0, 3 gives 1.5 and
    // so 2, 5 gives 2.5 and so 2, 7 gives 3.5 and so 4, and 125 gives 62.5 and so 62.
    const Case lengths[] { { 1.0f, 0 }, { 3.0f, 2 }, { 5.0f, 2 }, { 7.0f, 4 }, { 125.0f, 62 }, { 127.0f, 64 } };

    for (const auto& c : lengths)
        EXPECT_EQ (faceplateToEditorLength (area, c.length), c.expected) << c.length;

    // Points round the same way: x 5 and x 4 both land on 10, while x 7 lands on 12. y 22 and 697
    // land on the area's top, 20, and bottom, 1370.
    EXPECT_EQ (faceplateToEditorPoint (area, 5.0f, 22.0f), juce::Point<int> (10, 20));
    EXPECT_EQ (faceplateToEditorPoint (area, 7.0f, 22.0f), juce::Point<int> (12, 20));
    EXPECT_EQ (faceplateToEditorPoint (area, 4.0f, 697.0f), juce::Point<int> (10, 1370));
}

TEST (FaceplateLayout, CaptionsScaleTheirAreasAndFontsWithThePicture)
{
    struct Case { EditorSize size; const char* text; juce::Rectangle<float> area; float fontHeight; };
    const Case cases[] {
        { { 1450, 545 }, "16-STEP SEQUENCER",         { 224.0f, 177.0f, 127.0f, 16.0f },  11.0f },
        { { 1450, 545 }, "1-8",                       { 232.0f, 264.0f, 40.0f, 9.0f },    7.0f },
        { { 1450, 545 }, "9-16",                      { 232.0f, 344.0f, 40.0f, 9.0f },    7.0f },
        { { 1450, 545 }, "Korvanel  MIDI CONTROLLER", { 955.0f, 119.0f, 348.0f, 19.0f },  15.0f },
        { { 1920, 800 }, "16-STEP SEQUENCER",         { 296.0f, 267.0f, 169.0f, 21.0f },  14.0f },
        { { 1920, 800 }, "1-8",                       { 308.0f, 382.0f, 53.0f, 12.0f },   10.0f },
        { { 1920, 800 }, "9-16",                      { 308.0f, 487.0f, 53.0f, 12.0f },   10.0f },
        { { 1920, 800 }, "Korvanel  MIDI CONTROLLER", { 1265.0f, 190.0f, 461.0f, 25.0f }, 20.0f },
    };

    // The cases list the four captions in order at each size, so i % captions.size() picks the
    // caption a case describes. This relies on there being four captions.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto captions = faceplateCaptions (faceplateAreaForEditorSize (c.size.width, c.size.height));
        const auto& caption = captions[i % captions.size()];

        EXPECT_EQ (caption.text, c.text);
        EXPECT_EQ (caption.area, c.area) << c.text << " at " << c.size.width;
        EXPECT_EQ (caption.fontHeight, c.fontHeight) << c.text << " at " << c.size.width;
    }

    const auto captions = faceplateCaptions (faceplateAreaForEditorSize (1450, 545));
    EXPECT_EQ (captions[0].justification, juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (captions[1].justification, juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (captions[2].justification, juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (captions[3].justification, juce::Justification (juce::Justification::centredLeft));

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (captions[i].colour, juce::Colour (0xe6ffffff)) << captions[i].text;

    EXPECT_EQ (captions[3].colour, juce::Colour (0xebffffff));
}

// The labels of the two step rows are drawn over the faceplate, beside the faders: at every size the editor allows, each
// must show whole, neither cut short nor hidden under a fader.
TEST (FaceplateLayout, StepRowLabelsShowWholeClearOfEveryFader)
{
    const EditorSize sizes[] { { 1320, 460 }, { 1390, 500 }, { 1450, 545 }, { 1600, 640 }, { 1750, 720 }, { 1920, 800 } };

    for (const auto size : sizes)
    {
        const auto area = faceplateAreaForEditorSize (size.width, size.height);
        const auto captions = faceplateCaptions (area);

        for (const auto& label : { captions[1], captions[2] })
        {
            // Set out as Graphics::drawText sets out a line of text.
            juce::GlyphArrangement glyphs;
            // With ellipses on, a line too wide for the area is curtailed, so a glyph count below
            // the text length shows truncation.
            glyphs.addCurtailedLineOfText (makeFont (label.fontHeight, juce::Font::bold), label.text, 0.0f, 0.0f,
                                           label.area.getWidth(), true);
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), label.area.getX(), label.area.getY(),
                                  label.area.getWidth(), label.area.getHeight(), label.justification);

            // Bounds of all the glyphs as placed, used for both the containment check and the
            // fader check.
            const auto drawn = glyphs.getBoundingBox (0, -1, true);
            const auto where = label.text + " at " + juce::String (size.width) + "x" + juce::String (size.height);

            EXPECT_EQ (glyphs.getNumGlyphs(), label.text.length()) << where << " is cut short";
            EXPECT_TRUE (label.area.contains (drawn)) << where;

            // All 16 faders are checked, not only those beside the label, so a label drifting into
            // the other row is caught too.
            for (int step = 0; step < 16; ++step)
                EXPECT_FALSE (drawn.intersects (stepFaderBounds (area, step).toFloat())) << where << " under fader " << step + 1;
        }
    }
}
