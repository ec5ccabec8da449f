#pragma once

#include "editor/AllControlsPanel.h"
#include "editor/KnobLookAndFeel.h"
#include "editor/OneLineButtonTextLookAndFeel.h"
#include "editor/PanelSwitch.h"
#include "editor/SequencerFaderLookAndFeel.h"
#include "editor/SevenSegmentDisplay.h"
#include "editor/StepArrowButton.h"
#include "engine/QuorvelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** One rotary knob over the faceplate, with its place in picture pixels. */
struct KnobPlacement
{
    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    float faceplateX = 0.0f;
    float faceplateY = 0.0f;
    float faceplateSize = 0.0f;
};

/** One lever switch over the faceplate, with its place in picture pixels. */
struct SwitchPlacement
{
    std::unique_ptr<PanelSwitch> panelSwitch;
    float faceplateX = 0.0f;
    float faceplateY = 0.0f;
    float faceplateWidth = 0.0f;
    float faceplateHeight = 0.0f;
};

/** The shown region of the faceplate picture scaled as one paint draws it, in that paint's device pixels, and what it was
    made for. */
struct ScaledFaceplate
{
    /** A part of the scaled region and where it lies, counted from the device pixel the editor's origin falls in. */
    struct Piece
    {
        juce::Image image;
        juce::Point<int> position;
    };

    std::vector<Piece> pieces;
    juce::Rectangle<int> area;             // the faceplate area it fills
    float scale = 0.0f;                    // device pixels per editor pixel
    juce::Point<float> originOffset;       // how far past that device pixel's corner the editor's origin falls
};

//==============================================================================
/** The maker's website, opened from the credits box. */
extern const char* const makerWebsiteAddress;

/** The credits box: information icon, title, text, and the buttons "visit website" (result 1) and "close" (result 0). */
juce::MessageBoxOptions makeCreditsBoxOptions();

/** What the credits box does when it closes: result 1 opens the maker's website with the given opener, anything else
    does nothing. It refers to nothing of the editor, so it stays safe after the editor has gone. */
std::function<void (int)> makeCreditsClosedHandler (void (*openUrl) (const juce::URL&));

/** The text of the output chooser's item for a port; a port without a name still gets an item, so items and port
    identifiers stay aligned. */
juce::String midiOutputItemText (const juce::MidiDeviceInfo& port, int portIndex);

/** The program being typed after a digit key: the first digit starts an entry (-1 means none), later ones keep the last two. */
int nextKeypadEntry (int entry, int digit) noexcept;

//==============================================================================
/** The window through which the user works the synthesizer: a header row with the MIDI settings and page buttons, and
    below it either the faceplate with its working controls or the page of all controls. */
class QuorvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer
{
public:
    explicit QuorvelAudioProcessorEditor (QuorvelAudioProcessor& engine);
    ~QuorvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** True shows the faceplate page, false the page of all controls. */
    void showPanelPage (bool showPanel);

    /** Picture pixels to editor pixels for the current faceplate area. */
    int faceplateToEditorLength (float length) const;
    juce::Point<int> faceplateToEditorPoint (float x, float y) const;

    /** Lists the output ports again, selects the stored one and shows what is really open. */
    void refreshMidiOutputs();

private:
    void addKnob (const char* parameterId, float faceplateX, float faceplateY, float faceplateSize);
    void addPanelSwitch (const char* parameterId, float faceplateX, float faceplateY, int positions,
                         float faceplateWidth, float faceplateHeight);

    void onMidiChannelChanged();
    void onMidiOutputChanged();
    void onPresetDownClicked();
    void onPresetUpClicked();
    void onKeypadDigitClicked (int digit);
    void onPanelClicked();
    void onAllCcClicked();
    void onSendAllClicked();
    void onCreditsClicked();
    void showCredits();
    void drawFaceplate (juce::Graphics& g);

    QuorvelAudioProcessor& audioProcessor;

    // The looks come before every component that draws with them, each attachment after its control, so that
    // destruction removes attachments before controls and controls before looks.
    juce::Image faceplateImage;
    KnobLookAndFeel knobLookAndFeel;
    SequencerFaderLookAndFeel faderLookAndFeel;
    OneLineButtonTextLookAndFeel seqOnLookAndFeel;
    juce::Rectangle<int> faceplateArea;

    ScaledFaceplate scaledFaceplate;   // as the last paint drew the picture; only paint reads and replaces it

    std::vector<std::unique_ptr<KnobPlacement>> knobs;
    std::vector<std::unique_ptr<SwitchPlacement>> switches;
    std::vector<std::unique_ptr<juce::TextButton>> keypadButtons;

    AllControlsPanel allControlsPanel;

    juce::ComboBox midiOutputBox;
    juce::ComboBox midiChannelBox;
    juce::Label midiOutputLabel;
    juce::Label midiChannelLabel;
    juce::Label midiStatusLabel;

    SevenSegmentDisplay presetDisplay;

    StepArrowButton presetDownButton;
    StepArrowButton presetUpButton;
    juce::TextButton panelButton { "PANEL" };
    juce::TextButton allCcButton { "ALL CC" };
    juce::TextButton sendAllButton { "SEND ALL" };
    juce::TextButton creditsButton { "CREDITS" };
    juce::TextButton seqOnButton { "SEQ ON" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> seqOnAttachment;

    std::array<juce::Slider, numSequencerSteps> stepFaders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numSequencerSteps> stepFaderAttachments;

    juce::StringArray midiOutputIdentifiers;
    int lastMidiOutputCount = -1;
    int keypadEntry = -1;

    friend struct QuorvelAudioProcessorEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessorEditor)
};
