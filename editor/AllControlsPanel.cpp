/*
 * Builds a scrollable page with one labelled rotary knob for each entry of ccParameterTable, each
 * bound to its engine parameter by a slider attachment. Free functions lay out a fixed grid of six
 * columns: a control's label and knob rectangles come from its index alone, and the content height
 * from the count. resized applies them to a content component shown in a viewport that scrolls
 * vertically only. The knobs borrow a look-and-feel owned elsewhere, which the destructor
 * detaches.
 */
#include "editor/AllControlsPanel.h"

#include "editor/FontShim.h"

namespace
{
constexpr int controlsPerLine = 6;
constexpr int columnWidth = 155;
constexpr int lineHeight = 112;
constexpr int contentWidth = 930;
const juce::Colour pageBackgroundColour { 0xff15191a };
} // namespace

juce::String allControlsLabelText (const CcParameterSpec& spec)
{
    return juce::String (spec.displayName) + "  CC" + juce::String (spec.ccNumber);
}

juce::Rectangle<int> allControlsContentBounds (int numControls)
{
    const auto numLines = (numControls + controlsPerLine - 1) / controlsPerLine;
    // Lines round up: 13 controls need 3 lines, giving a height of 3 × 112 + 12 = 348.
    return { 0, 0, contentWidth, numLines * lineHeight + 12 };
}

juce::Rectangle<int> allControlsLabelBounds (int index)
{
    const auto column = index % controlsPerLine, line = index / controlsPerLine;
    return { column * columnWidth + 3, line * lineHeight + 5, 149, 20 };
}

juce::Rectangle<int> allControlsKnobBounds (int index)
{
    const auto column = index % controlsPerLine, line = index / controlsPerLine;
    // Index 7 gives a knob at (194, 137), 78 by 86; it ends at 111 within the 112-pixel line,
    // under its label.
    return { column * columnWidth + 39, line * lineHeight + 25, 78, 86 };
}

//==============================================================================
AllControlsPanel::AllControlsPanel (QuorvelAudioProcessor& processor, juce::LookAndFeel& knobLook)
    : audioProcessor (processor),
      knobLookAndFeel (knobLook)
{
    addAndMakeVisible (viewport);
    // false: the viewport does not delete the content, which the panel holds itself.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);

    for (const auto& spec : ccParameterTable)
    {
        auto row = std::make_unique<CcControlRow>();

        row->label.setText (allControlsLabelText (spec), juce::dontSendNotification);
        row->label.setJustificationType (juce::Justification::centred);
        row->label.setColour (juce::Label::textColourId, juce::Colours::white);
        row->label.setFont (makeFont (12.0f, juce::Font::bold));

        row->knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        row->knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 46, 17);
        // Steps of 1 from 0 to 127, the range of a 7-bit controller value; a double click returns
        // the knob to 0.
        row->knob.setRange (0.0, 127.0, 1.0);
        row->knob.setDoubleClickReturnValue (true, 0.0);
        row->knob.setLookAndFeel (&knobLookAndFeel);

        row->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            audioProcessor.parameters, spec.parameterId, row->knob);

        content.addAndMakeVisible (row->label);
        content.addAndMakeVisible (row->knob);
        rows.push_back (std::move (row));
    }
}

AllControlsPanel::~AllControlsPanel()
{
    // The look is shared with the editor and outlives the page: detach it before any knob goes.
    for (auto& row : rows)
        row->knob.setLookAndFeel (nullptr);
}

void AllControlsPanel::paint (juce::Graphics& g)
{
    g.fillAll (pageBackgroundColour);
}

void AllControlsPanel::resized()
{
    viewport.setBounds (getLocalBounds());
    const auto contentBounds = allControlsContentBounds ((int) rows.size());
    // The content keeps the grid's fixed width of 930 whatever the panel's width; only its height,
    // from the row count, sets how far it scrolls.
    content.setSize (contentBounds.getWidth(), contentBounds.getHeight());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i]->label.setBounds (allControlsLabelBounds ((int) i));
        rows[i]->knob.setBounds (allControlsKnobBounds ((int) i));
    }
}
