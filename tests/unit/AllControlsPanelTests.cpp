/*
 * Tests the page that shows every control-change parameter as a labelled rotary knob, six to a
 * line, in a viewport that scrolls only vertically. Free layout functions give each label's text
 * and bounds, and the fixture checks the built panel against them. The fixture reaches the knobs
 * through the viewport's viewed component, whose children alternate label and knob in table order.
 * Each knob is bound to its parameter in both directions and uses the look-and-feel passed in. The
 * panel must detach that shared look before any knob is destroyed.
 */
#include "editor/AllControlsPanel.h"
#include "editor/PanelSwitch.h"
#include "engine/QuorvelAudioProcessor.h"

#include "support/ComponentProbes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds a processor, a look-and-feel and the panel, and gives helpers that reach into the panel's
// component tree and read or set parameters in their own units.
class AllControlsPanelTest : public testing::Test
{
protected:
    AllControlsPanelTest()
    {
        // Runs after processor and knobLook are constructed, because they are declared before
        // panel, so the panel can hold references to both.
        panel = std::make_unique<AllControlsPanel> (processor, knobLook);
        // The width of 1450 is wider than the 930-pixel grid.
        panel->setBounds (0, 50, 1450, 495);
    }

    juce::Viewport& viewport() const
    {
        // Expects the panel's first child to be the viewport that holds the grid.
        auto* found = dynamic_cast<juce::Viewport*> (panel->getChildComponent (0));
        EXPECT_NE (found, nullptr);
        return *found;
    }

    juce::Component& content() const  { return *viewport().getViewedComponent(); }

    juce::Label& labelAt (int index) const
    {
        // Labels sit at even child indices and knobs at odd ones, so control 5 has its label at
        // child 10 and its knob at child 11.
        return *dynamic_cast<juce::Label*> (content().getChildComponent (index * 2));
    }

    juce::Slider& knobAt (int index) const
    {
        return *dynamic_cast<juce::Slider*> (content().getChildComponent (index * 2 + 1));
    }

    // Reads the raw value in the parameter's own range, 0 to 127, not the normalised 0 to 1.
    float valueOf (const char* paramID) const
    {
        return processor.parameters.getRawParameterValue (paramID)->load();
    }

    void setValue (const char* paramID, float value)
    {
        auto* parameter = processor.parameters.getParameter (paramID);
        // setValueNotifyingHost takes a normalised value, so 100 on a 0..127 parameter becomes
        // about 0.787, and listeners such as the knob hear the change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Declared before panel, so both outlive it: members are destroyed in reverse order, and the
    // panel goes first.
    QuorvelAudioProcessor processor;
    juce::LookAndFeel_V4 knobLook;
    std::unique_ptr<AllControlsPanel> panel;
};

/** Notes, as each knob is destroyed, whether the shared look was still attached to it. */
struct KnobDestructionWatcher : public juce::ComponentListener
{
    explicit KnobDestructionWatcher (juce::LookAndFeel& look) : sharedLook (look) {}

    // Counts each watched component as it is deleted and, separately, those still using the shared
    // look at that moment.
    void componentBeingDeleted (juce::Component& component) override
    {
        ++knobsDestroyed;
        if (&component.getLookAndFeel() == &sharedLook)
            ++stillAttached;
    }

    juce::LookAndFeel& sharedLook;
    int knobsDestroyed = 0;
    int stillAttached = 0;
};
} // namespace

// A label is the display name, two spaces, then "CC" and the controller number.
TEST (AllControlsLayout, LabelsNameTheControlAndItsControllerNumber)
{
    struct Case { size_t row; const char* label; };
    const Case cases[] {
        { 0,  "Master Tune  CC3" },
        { 25, "Noise  CC37" },
        { 32, "Osc A Sync  CC54" },
        { 36, "VCF Keyboard  CC60" },
        { 40, "LFO Dest Pulse Width A-B  CC76" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (allControlsLabelText (ccParameterTable[c.row]), juce::String (c.label)) << "row " << c.row;
}

TEST (AllControlsLayout, PlacesSixControlsToALine)
{
    struct Case { int index; juce::Rectangle<int> label; juce::Rectangle<int> knob; };
    const Case cases[] {
        { 0,  { 3, 5, 149, 20 },     { 39, 25, 78, 86 } },
        { 5,  { 778, 5, 149, 20 },   { 814, 25, 78, 86 } },
        { 6,  { 3, 117, 149, 20 },   { 39, 137, 78, 86 } },
        { 36, { 3, 677, 149, 20 },   { 39, 697, 78, 86 } },
        { 40, { 623, 677, 149, 20 }, { 659, 697, 78, 86 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (allControlsLabelBounds (c.index), c.label) << "index " << c.index;
        EXPECT_EQ (allControlsKnobBounds (c.index), c.knob) << "index " << c.index;
    }

    EXPECT_EQ (allControlsContentBounds (41), juce::Rectangle<int> (0, 0, 930, 796));
    EXPECT_EQ (allControlsContentBounds (36), juce::Rectangle<int> (0, 0, 930, 684));
    EXPECT_EQ (allControlsContentBounds (37), juce::Rectangle<int> (0, 0, 930, 796));
}

TEST_F (AllControlsPanelTest, HoldsALabelledKnobForEveryControlInTableOrder)
{
    // ASSERT stops the test here if the count is wrong, so the loop below never indexes past the
    // last child.
    ASSERT_EQ (content().getNumChildComponents(), (int) numCcParameters * 2);

    for (int i = 0; i < (int) numCcParameters; ++i)
    {
        const auto& spec = ccParameterTable[(size_t) i];
        auto& label = labelAt (i);
        auto& knob = knobAt (i);

        EXPECT_EQ (label.getText(), allControlsLabelText (spec)) << spec.parameterId;
        EXPECT_EQ (label.getBounds(), allControlsLabelBounds (i)) << spec.parameterId;
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white);
        EXPECT_TRUE (label.getFont().isBold());
        EXPECT_EQ (label.getFont().getHeight(), 12.0f);

        EXPECT_EQ (knob.getBounds(), allControlsKnobBounds (i)) << spec.parameterId;
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.isTextBoxEditable()) << spec.parameterId;
        EXPECT_EQ (knob.getTextBoxWidth(), 46);
        EXPECT_EQ (knob.getTextBoxHeight(), 17);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), 127.0);
        EXPECT_EQ (knob.getInterval(), 1.0);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);
        EXPECT_EQ (&knob.getLookAndFeel(), &knobLook) << spec.parameterId;
        EXPECT_TRUE (label.isVisible() && knob.isVisible());
    }
}

// Each height tried is below the grid's 796, so the vertical bar must show at all three.
TEST_F (AllControlsPanelTest, ScrollsATallerGridVerticallyOnly)
{
    for (auto height : { 410, 495, 750 })
    {
        panel->setBounds (0, 50, 1320, height);

        EXPECT_EQ (viewport().getBounds(), panel->getLocalBounds());
        EXPECT_EQ (content().getWidth(), 930);
        EXPECT_EQ (content().getHeight(), 796);
        EXPECT_TRUE (viewport().getVerticalScrollBar().isVisible()) << "height " << height;
        EXPECT_FALSE (viewport().getHorizontalScrollBar().isVisible()) << "height " << height;
    }

    // Even a page too narrow for the grid gets no horizontal scroll bar.
    panel->setBounds (0, 50, 400, 495);
    EXPECT_FALSE (viewport().getHorizontalScrollBar().isVisible());

    // Asking for a position far past the end clamps it, so the view's bottom lands on the grid's
    // bottom.
    viewport().setViewPosition (0, 10000);
    EXPECT_EQ (viewport().getViewPositionY(), 796 - viewport().getViewHeight());
}

TEST_F (AllControlsPanelTest, KnobsFollowAndSetTheirParameters)
{
    struct Case { int index; const char* paramID; };
    const Case cases[] { { 2, "osca_freq" }, { 26, "osca_saw" }, { 36, "vcf_keyboard" }, { 40, "lfo_dest_pwm" } };

    for (const auto& c : cases)
    {
        auto& knob = knobAt (c.index);

        setValue (c.paramID, 100.0f);
        EXPECT_EQ (knob.getValue(), 100.0) << c.paramID << ": the knob follows its parameter";

        // A two-click event on the knob, which returns it to its double-click value of 0.
        knob.mouseDoubleClick (mouseEventOn (knob, { 39.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_EQ (valueOf (c.paramID), 0.0f) << c.paramID << ": a double click returns it to 0";

        // Synchronous notification updates the parameter before the check reads it.
        knob.setValue (77.0, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (c.paramID), 77.0f) << c.paramID << ": turning the knob sets the parameter";
    }
}

TEST_F (AllControlsPanelTest, TurningTheKnobOfASwitchMovesTheFaceplateSwitch)
{
    PanelSwitch oscASaw (processor.parameters, "osca_saw", 2, 127, "Osc A Saw");
    PanelSwitch vcfKeyboard (processor.parameters, "vcf_keyboard", 3, 127, "VCF Keyboard");

    // Sets the knob and reads the faceplate switch bound to the same parameter. 64 puts a
    // two-position switch up and 63 down; 50 puts the three-position switch in its middle and 100
    // at its top.
    struct Case { int index; const PanelSwitch& panelSwitch; double knobValue; int position; };
    const Case cases[] {
        { 26, oscASaw, 64.0, 1 },
        { 26, oscASaw, 63.0, 0 },
        { 36, vcfKeyboard, 50.0, 1 },
        { 36, vcfKeyboard, 100.0, 2 },
    };

    for (const auto& c : cases)
    {
        knobAt (c.index).setValue (c.knobValue, juce::sendNotificationSync);
        EXPECT_EQ (c.panelSwitch.getPosition(), c.position) << "knob " << c.index << " at " << c.knobValue;
    }
}

// The watcher sees each knob as the panel deletes it; stillAttached 0 means every knob had dropped
// the shared look before its deletion, and knobsDestroyed shows each deletion was seen.
TEST_F (AllControlsPanelTest, DetachesTheSharedLookBeforeAnyKnobIsDestroyed)
{
    KnobDestructionWatcher watcher (knobLook);

    for (int i = 0; i < (int) numCcParameters; ++i)
        knobAt (i).addComponentListener (&watcher);

    panel.reset();

    EXPECT_EQ (watcher.knobsDestroyed, (int) numCcParameters);
    EXPECT_EQ (watcher.stillAttached, 0);
}
