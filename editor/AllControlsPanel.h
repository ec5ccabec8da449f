#pragma once

#include "engine/CcParameterTable.h"
#include "engine/QuorvelAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The caption of a control on the all-controls page: its name and its controller number. */
juce::String allControlsLabelText (const CcParameterSpec& spec);

/** Size of the scrolled grid holding the given number of controls, six to a line. */
juce::Rectangle<int> allControlsContentBounds (int numControls);

/** Where the label and the knob of the control at the given index sit inside the grid. */
juce::Rectangle<int> allControlsLabelBounds (int index);
juce::Rectangle<int> allControlsKnobBounds (int index);

/** One labelled knob of the all-controls page. */
struct CcControlRow
{
    juce::Label label;
    juce::Slider knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** Every synthesizer control as a labelled knob, six to a line in table order, scrolling vertically. */
class AllControlsPanel : public juce::Component
{
public:
    AllControlsPanel (QuorvelAudioProcessor& processor, juce::LookAndFeel& knobLook);
    ~AllControlsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QuorvelAudioProcessor& audioProcessor;
    juce::LookAndFeel& knobLookAndFeel;
    juce::Component content;
    juce::Viewport viewport;
    std::vector<std::unique_ptr<CcControlRow>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllControlsPanel)
};
