#include "editor/QuorvelAudioProcessorEditor.h"

#include "editor/EmbeddedPictures.h"
#include "editor/FaceplateLayout.h"
#include "editor/FontShim.h"

#include <cmath>
#include <utility>

namespace
{
constexpr int minimumEditorWidth = 1320, minimumEditorHeight = 460;
constexpr int maximumEditorWidth = 1920, maximumEditorHeight = 800;
constexpr int initialEditorWidth = 1450, initialEditorHeight = 545;

/** How often the preset display is refreshed and the port list checked for ports that came or went. */
constexpr int editorTimerIntervalMilliseconds = 100;

/** The faceplate knobs sweep 275 degrees clockwise through straight up, from 225 to 500 degrees past it. */
constexpr float knobRotaryStartAngle = juce::MathConstants<float>::pi * 1.25f;
constexpr float knobRotaryEndAngle = juce::MathConstants<float>::pi * 2.7777778f;

// The shown region of the faceplate picture stretched into the area with the context's resampling.
void drawFaceplateScaled (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area)
{
    g.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 static_cast<int> (faceplateShownX), static_cast<int> (faceplateShownY),
                 static_cast<int> (faceplateShownWidth), static_cast<int> (faceplateShownHeight),
                 false);
}

bool isOpaque (const juce::Image& image, juce::Rectangle<int> region)
{
    const juce::Image::BitmapData pixels (image, region.getX(), region.getY(), region.getWidth(), region.getHeight());

    for (int y = 0; y < region.getHeight(); ++y)
        for (int x = 0; x < region.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() < 255)
                return false;

    return true;
}

// The shown region of the picture in the device pixels of a full paint of the editor that draws it scaled into `area`, at
// `scale` device pixels per editor pixel and with the editor's origin `originOffset` past a device pixel's corner. JUCE's
// renderer rounds its sampling positions by where the picture lies and by how far its rows may run before the clip, so it
// is drawn where that paint draws it, in a canvas as wide as the editor: the copy holds that paint's pixels. The rows and
// columns at the edges that the area covers only in part keep that as transparency; the rest of an opaque picture is kept
// without alpha, which takes less memory and is quicker to draw.
ScaledFaceplate scaleFaceplate (const juce::Image& picture, juce::Rectangle<int> area, int editorWidth, float scale,
                                juce::Point<float> originOffset)
{
    ScaledFaceplate scaled { {}, area, scale, originOffset };
    const auto toDevice = juce::AffineTransform::scale (scale).translated (originOffset);
    const auto deviceBounds = area.toFloat().transformedBy (toDevice).getSmallestIntegerContainer();

    if (! picture.isValid() || deviceBounds.isEmpty())
        return scaled;

    const auto editorRight = static_cast<int> (std::ceil (static_cast<float> (editorWidth) * scale + originOffset.x));
    juce::Image canvas (juce::Image::ARGB, juce::jmax (editorRight, deviceBounds.getRight()), deviceBounds.getBottom(), true);

    {
        juce::Graphics g (canvas);
        g.addTransform (toDevice);
        drawFaceplateScaled (g, picture, area);
    }

    // An opaque picture covers whole every pixel inside the rows and columns at its edges.
    auto whole = picture.hasAlphaChannel() ? juce::Rectangle<int>() : deviceBounds;

    if (! whole.isEmpty() && ! isOpaque (canvas, whole.withHeight (1)))
        whole.removeFromTop (1);

    if (! whole.isEmpty() && ! isOpaque (canvas, whole.withTop (whole.getBottom() - 1)))
        whole.removeFromBottom (1);

    if (! whole.isEmpty() && ! isOpaque (canvas, whole.withWidth (1)))
        whole.removeFromLeft (1);

    if (! whole.isEmpty() && ! isOpaque (canvas, whole.withLeft (whole.getRight() - 1)))
        whole.removeFromRight (1);

    if (! whole.isEmpty())
        scaled.pieces.push_back ({ canvas.getClippedImage (whole).convertedToFormat (juce::Image::RGB), whole.getPosition() });

    juce::RectangleList<int> edges (deviceBounds);
    edges.subtract (whole);

    for (const auto& edge : edges)
        scaled.pieces.push_back ({ canvas.getClippedImage (edge).createCopy(), edge.getPosition() });

    return scaled;
}

// Where the editor's origin falls in the device pixels of its window's paint at `scale` device pixels per editor pixel.
// The window scales all it holds, so an editor a whole number of the window's pixels in may start between device pixels.
juce::Point<float> editorOriginInDevicePixels (const juce::Component& editor, float scale)
{
    const auto& window = *editor.getTopLevelComponent();
    const auto origin = window.getLocalPoint (&editor, juce::Point<float>());
    const auto editorPixelInWindow = origin.getDistanceFrom (window.getLocalPoint (&editor, juce::Point<float> (1.0f, 0.0f)));
    return editorPixelInWindow > 0.0f ? origin * (scale / editorPixelInWindow) : juce::Point<float>();
}

const juce::Colour darkButtonColour { 0xff202425 };
const juce::Colour sequencerOnColour { 0xffc9362e };

juce::String fromUtf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

//==============================================================================
const char* const makerWebsiteAddress = "https://nembrit.example/";

juce::MessageBoxOptions makeCreditsBoxOptions()
{
    const juce::StringArray lines {
        "Korvanel",
        "Created by Orvane / Nembrit",
        "",
        "Orvane is an independent artist and audio-plugin creator. Visit the official Nembrit website to listen to his music, "
        "discover other plugins and creative projects, and follow new releases.",
        "",
        "Independent MIDI controller for the Behringer PRO-800. All trademarks belong to their respective owners.",
        "",
        juce::URL (makerWebsiteAddress).getDomain(),
    };

    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::InfoIcon)
        .withTitle ("Korvanel")
        .withMessage (lines.joinIntoString ("\n"))
        .withButton ("VISIT Nembrit WEBSITE")
        .withButton ("CLOSE");
}

std::function<void (int)> makeCreditsClosedHandler (void (*openUrl) (const juce::URL&))
{
    return [openUrl] (int result)
    {
        if (result == 1 && openUrl != nullptr)
            openUrl (juce::URL (makerWebsiteAddress));
    };
}

juce::String midiOutputItemText (const juce::MidiDeviceInfo& port, int portIndex)
{
    if (port.name.isNotEmpty())
        return port.name;

    // A chooser item needs a text; the identifier is the best name a nameless port has.
    if (port.identifier.isNotEmpty())
        return port.identifier;

    return "MIDI output " + juce::String (portIndex + 1);
}

int nextKeypadEntry (int entry, int digit) noexcept
{
    return entry < 0 ? digit : (entry * 10 + digit) % 100;
}

//==============================================================================
QuorvelAudioProcessorEditor::QuorvelAudioProcessorEditor (QuorvelAudioProcessor& engine)
    : AudioProcessorEditor (engine),
      audioProcessor (engine),
      faceplateImage (faceplatePicture()),
      knobLookAndFeel (knobPicture()),
      faderLookAndFeel (faderTrackPicture(), faderCapPicture()),
      allControlsPanel (engine, knobLookAndFeel),
      presetDownButton (fromUtf8 ("\xe2\x97\x80"), false),
      presetUpButton (fromUtf8 ("\xe2\x96\xb6"), true)
{
    setResizable (true, true);
    setResizeLimits (minimumEditorWidth, minimumEditorHeight, maximumEditorWidth, maximumEditorHeight);

    for (const auto& knob : panelKnobLayout)
        addKnob (knob.parameterId, knob.x, knob.y, panelKnobSize);

    for (const auto& panelSwitch : panelSwitchLayout)
        addPanelSwitch (panelSwitch.parameterId, panelSwitch.x, panelSwitch.y, panelSwitch.positions,
                        panelSwitch.width, panelSwitch.height);

    for (auto* child : std::initializer_list<juce::Component*> { &midiOutputBox, &midiChannelBox, &midiOutputLabel,
                                                                 &midiChannelLabel, &midiStatusLabel, &presetDisplay,
                                                                 &presetDownButton, &presetUpButton, &panelButton,
                                                                 &allCcButton, &sendAllButton, &creditsButton, &seqOnButton })
        addAndMakeVisible (child);

    addChildComponent (allControlsPanel);

    // JUCE's font for a button grows with its height, the text's room with its width; this look keeps the text on one line.
    seqOnButton.setLookAndFeel (&seqOnLookAndFeel);
    seqOnButton.setClickingTogglesState (true);
    seqOnButton.setColour (juce::TextButton::buttonColourId, darkButtonColour);
    seqOnButton.setColour (juce::TextButton::buttonOnColourId, sequencerOnColour);
    seqOnButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    seqOnButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    seqOnAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (audioProcessor.parameters,
                                                                                               "seq_enabled", seqOnButton);

    for (size_t i = 0; i < stepFaders.size(); ++i)
    {
        const auto stepNumber = juce::String (static_cast<int> (i) + 1);
        auto& fader = stepFaders[i];
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setRange (lowestSequencerNote, highestSequencerNote, 1.0);
        fader.setTooltip ("Step " + stepNumber + " pitch");
        fader.setLookAndFeel (&faderLookAndFeel);
        addAndMakeVisible (fader);
        stepFaderAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters,
                                                                                                           "seq_step_" + stepNumber, fader);
    }

    midiOutputLabel.setText ("MIDI OUT", juce::dontSendNotification);
    midiChannelLabel.setText ("CHANNEL", juce::dontSendNotification);

    midiOutputBox.setTooltip ("Choose the PRO-800 USB MIDI port or the MIDI interface connected to its 5-pin MIDI IN.");
    midiChannelBox.setTooltip ("Must match the PRO-800 MIDI receive channel. Set PRO-800 MIDI CC to Rx or TxRx.");

    for (auto* label : { &midiOutputLabel, &midiChannelLabel, &midiStatusLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setFont (makeFont (11.0f, juce::Font::bold));
    }

    midiStatusLabel.setJustificationType (juce::Justification::centredLeft);

    for (int channel = 1; channel <= 16; ++channel)
        midiChannelBox.addItem (juce::String (channel), channel);

    midiChannelBox.setSelectedId (audioProcessor.midiChannel.load(), juce::dontSendNotification);

    // Installed after the choosers are filled, so that building the editor runs neither handler.
    midiChannelBox.onChange = [this] { onMidiChannelChanged(); };
    midiOutputBox.onChange = [this] { onMidiOutputChanged(); };
    presetDownButton.onClick = [this] { onPresetDownClicked(); };
    presetUpButton.onClick = [this] { onPresetUpClicked(); };

    for (auto* button : { &presetDownButton, &presetUpButton })
    {
        button->setColour (juce::TextButton::buttonColourId, darkButtonColour);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    }

    // Nearly invisible keys over the keypad printed on the faceplate; they still take clicks.
    for (int digit = 0; digit <= 9; ++digit)
    {
        auto key = std::make_unique<juce::TextButton> (juce::String (digit));
        key->setAlpha (0.02f);
        key->onClick = [this, digit] { onKeypadDigitClicked (digit); };
        addAndMakeVisible (*key);
        keypadButtons.push_back (std::move (key));
    }

    panelButton.onClick = [this] { onPanelClicked(); };
    allCcButton.onClick = [this] { onAllCcClicked(); };
    sendAllButton.onClick = [this] { onSendAllClicked(); };
    creditsButton.onClick = [this] { onCreditsClicked(); };

    refreshMidiOutputs();
    showPanelPage (true);
    setSize (initialEditorWidth, initialEditorHeight);
    startTimer (editorTimerIntervalMilliseconds);
}

QuorvelAudioProcessorEditor::~QuorvelAudioProcessorEditor()
{
    stopTimer();

    for (auto& knob : knobs)
        knob->slider.setLookAndFeel (nullptr);

    for (auto& fader : stepFaders)
        fader.setLookAndFeel (nullptr);

    seqOnButton.setLookAndFeel (nullptr);
}

//==============================================================================
void QuorvelAudioProcessorEditor::addKnob (const char* parameterId, float faceplateX, float faceplateY, float faceplateSize)
{
    auto placement = std::make_unique<KnobPlacement>();
    placement->faceplateX = faceplateX;
    placement->faceplateY = faceplateY;
    placement->faceplateSize = faceplateSize;

    auto& slider = placement->slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 127.0, 1.0);
    slider.setRotaryParameters (knobRotaryStartAngle, knobRotaryEndAngle, true);
    slider.setLookAndFeel (&knobLookAndFeel);
    placement->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters,
                                                                                                     parameterId, slider);
    addAndMakeVisible (slider);
    knobs.push_back (std::move (placement));
}

void QuorvelAudioProcessorEditor::addPanelSwitch (const char* parameterId, float faceplateX, float faceplateY, int positions,
                                                  float faceplateWidth, float faceplateHeight)
{
    auto placement = std::make_unique<SwitchPlacement>();
    placement->faceplateX = faceplateX;
    placement->faceplateY = faceplateY;
    placement->faceplateWidth = faceplateWidth;
    placement->faceplateHeight = faceplateHeight;

    const juce::String identifier (parameterId);
    const auto* parameter = audioProcessor.parameters.getParameter (identifier);
    const auto tooltip = parameter != nullptr ? parameter->getName (80) : identifier;

    const auto* row = findCcParameter (parameterId);
    const auto onValue = row != nullptr ? row->maxValue : 127;

    placement->panelSwitch = std::make_unique<PanelSwitch> (audioProcessor.parameters, identifier, positions, onValue, tooltip);
    addAndMakeVisible (*placement->panelSwitch);
    switches.push_back (std::move (placement));
}

//==============================================================================
void QuorvelAudioProcessorEditor::showPanelPage (bool showPanel)
{
    allControlsPanel.setVisible (! showPanel);

    for (auto& knob : knobs)
        knob->slider.setVisible (showPanel);

    for (auto& placement : switches)
        placement->panelSwitch->setVisible (showPanel);

    for (auto& key : keypadButtons)
        key->setVisible (showPanel);

    for (auto& fader : stepFaders)
        fader.setVisible (showPanel);

    for (auto* component : std::initializer_list<juce::Component*> { &seqOnButton, &presetDownButton, &presetUpButton, &presetDisplay })
        component->setVisible (showPanel);

    repaint();
}

int QuorvelAudioProcessorEditor::faceplateToEditorLength (float length) const
{
    return ::faceplateToEditorLength (faceplateArea, length);
}

juce::Point<int> QuorvelAudioProcessorEditor::faceplateToEditorPoint (float x, float y) const
{
    return ::faceplateToEditorPoint (faceplateArea, x, y);
}

//==============================================================================
void QuorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101415));

    g.setColour (juce::Colour (0xff252b2c));
    g.fillRect (0, 0, getWidth(), headerHeight);

    g.setColour (juce::Colours::white);
    g.setFont (makeFont (16.0f, juce::Font::bold));
    g.drawText ("Korvanel", HeaderRowBounds().title.toFloat(), juce::Justification::centredLeft, true);

    if (allControlsPanel.isVisible())
        return;

    drawFaceplate (g);

    for (const auto& caption : faceplateCaptions (faceplateArea))
    {
        g.setColour (caption.colour);
        g.setFont (makeFont (caption.fontHeight, juce::Font::bold));
        g.drawText (caption.text, caption.area, caption.justification, true);
    }
}

// The picture is resampled only when the area, the device pixel scale or the editor's place between device pixels changes;
// every other paint copies the scaled pixels one to one onto device pixels. One copy is kept, for the last way painted.
void QuorvelAudioProcessorEditor::drawFaceplate (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto origin = editorOriginInDevicePixels (*this, scale);
    const juce::Point<float> originOffset (origin.x - std::floor (origin.x), origin.y - std::floor (origin.y));

    if (scaledFaceplate.area != faceplateArea || ! juce::exactlyEqual (scaledFaceplate.scale, scale)
        || ! juce::exactlyEqual (scaledFaceplate.originOffset.x, originOffset.x)
        || ! juce::exactlyEqual (scaledFaceplate.originOffset.y, originOffset.y))
    {
        scaledFaceplate = {};
        scaledFaceplate = scaleFaceplate (faceplateImage, faceplateArea, getWidth(), scale, originOffset);
    }

    if (scaledFaceplate.pieces.empty())
    {
        if (faceplateImage.isValid())
            drawFaceplateScaled (g, faceplateImage, faceplateArea);

        return;
    }

    // With the context's scale undone only a translation by device pixels is left; at low quality JUCE snaps it to the
    // nearest whole device pixel instead of resampling, so the copy's pixels land one to one.
    const juce::Graphics::ScopedSaveState savedState (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (const auto& piece : scaledFaceplate.pieces)
        g.drawImageTransformed (piece.image, juce::AffineTransform::translation (piece.position.toFloat() - originOffset));
}

void QuorvelAudioProcessorEditor::resized()
{
    const HeaderRowBounds header;
    midiOutputLabel.setBounds (header.midiOutputLabel);
    midiOutputBox.setBounds (header.midiOutputBox);
    midiChannelLabel.setBounds (header.midiChannelLabel);
    midiChannelBox.setBounds (header.midiChannelBox);
    midiStatusLabel.setBounds (header.midiStatusLabel);
    panelButton.setBounds (header.panelButton);
    allCcButton.setBounds (header.allCcButton);
    sendAllButton.setBounds (header.sendAllButton);
    creditsButton.setBounds (header.creditsButton);

    faceplateArea = faceplateAreaForEditorSize (getWidth(), getHeight());

    for (auto& knob : knobs)
        knob->slider.setBounds (panelKnobBounds (faceplateArea, knob->faceplateX, knob->faceplateY, knob->faceplateSize));

    for (auto& placement : switches)
        placement->panelSwitch->setBounds (centredFaceplateBounds (faceplateArea, placement->faceplateX, placement->faceplateY,
                                                                   placement->faceplateWidth, placement->faceplateHeight));

    seqOnButton.setBounds (seqOnButtonBounds (faceplateArea));

    for (size_t i = 0; i < stepFaders.size(); ++i)
        stepFaders[i].setBounds (stepFaderBounds (faceplateArea, static_cast<int> (i)));

    presetDisplay.setBounds (presetDisplayBounds (faceplateArea));
    presetDownButton.setBounds (presetDownButtonBounds (faceplateArea));
    presetUpButton.setBounds (presetUpButtonBounds (faceplateArea));

    for (size_t digit = 0; digit < keypadLayout.size() && digit < keypadButtons.size(); ++digit)
        keypadButtons[digit]->setBounds (keypadKeyBounds (faceplateArea, static_cast<int> (digit)));

    allControlsPanel.setBounds (allControlsPanelBounds (getWidth(), getHeight()));
}

//==============================================================================
void QuorvelAudioProcessorEditor::refreshMidiOutputs()
{
    const auto storedIdentifier = audioProcessor.getMidiOutputIdentifier();
    const auto ports = audioProcessor.getAvailableMidiOutputs();
    lastMidiOutputCount = ports.size();

    midiOutputBox.clear (juce::dontSendNotification);
    midiOutputIdentifiers.clear();

    midiOutputBox.addItem (QuorvelAudioProcessor::hostMidiOnlyName, 1);
    midiOutputIdentifiers.add ({});

    int idToSelect = 1;

    for (int i = 0; i < ports.size(); ++i)
    {
        midiOutputBox.addItem (midiOutputItemText (ports.getReference (i), i), i + 2);
        midiOutputIdentifiers.add (ports.getReference (i).identifier);

        if (ports.getReference (i).identifier == storedIdentifier)
            idToSelect = i + 2;
    }

    midiOutputBox.setSelectedId (idToSelect, juce::dontSendNotification);
    midiStatusLabel.setText (audioProcessor.getMidiOutputName(), juce::dontSendNotification);
}

void QuorvelAudioProcessorEditor::timerCallback()
{
    presetDisplay.setDisplayText (audioProcessor.getPresetDisplayText());

    // Only the number of ports is compared: a port swapped for another between two ticks goes unnoticed.
    if (audioProcessor.getAvailableMidiOutputs().size() != lastMidiOutputCount)
        refreshMidiOutputs();
}

void QuorvelAudioProcessorEditor::onMidiChannelChanged()
{
    audioProcessor.setMidiChannel (midiChannelBox.getSelectedId());
}

void QuorvelAudioProcessorEditor::onMidiOutputChanged()
{
    const int index = midiOutputBox.getSelectedItemIndex();
    const auto identifier = juce::isPositiveAndBelow (index, midiOutputIdentifiers.size()) ? midiOutputIdentifiers[index]
                                                                                         : juce::String();

    // The selection stays as the user made it even when the port does not open; the label tells what is open.
    audioProcessor.setMidiOutput (identifier);
    midiStatusLabel.setText (audioProcessor.getMidiOutputName(), juce::dontSendNotification);
}

//==============================================================================
void QuorvelAudioProcessorEditor::onPresetDownClicked()
{
    keypadEntry = -1;
    audioProcessor.stepProgram (-1);
}

void QuorvelAudioProcessorEditor::onPresetUpClicked()
{
    keypadEntry = -1;
    audioProcessor.stepProgram (1);
}

void QuorvelAudioProcessorEditor::onKeypadDigitClicked (int digit)
{
    keypadEntry = nextKeypadEntry (keypadEntry, digit);

    // The keypad never changes the bank: it types into whichever bank is current now.
    audioProcessor.selectPreset (audioProcessor.getCurrentPresetBank(), keypadEntry);
}

void QuorvelAudioProcessorEditor::onPanelClicked()    { showPanelPage (true); }
void QuorvelAudioProcessorEditor::onAllCcClicked()    { showPanelPage (false); }
void QuorvelAudioProcessorEditor::onSendAllClicked()  { audioProcessor.sendAllParameters(); }
void QuorvelAudioProcessorEditor::onCreditsClicked()  { showCredits(); }

void QuorvelAudioProcessorEditor::showCredits()
{
    // The box has no parent and its handler refers to nothing of the editor, so it may outlive the editor.
    juce::AlertWindow::showAsync (makeCreditsBoxOptions(),
                                  makeCreditsClosedHandler ([] (const juce::URL& url) { url.launchInDefaultBrowser(); }));
}
