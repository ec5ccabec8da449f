/*
 * Tests of the plug-in editor as a host would drive it. Each test opens the editor through
 * EditorFixture and reaches its controls through EditorChildren by child order, then checks sizes,
 * bindings to parameters, page switching, painting and MIDI side effects. The layout test pairs
 * each row of the expected-bounds tables with a live component through controlFor. Later tests
 * stress opening and closing, state restores and parameter changes from other threads while the
 * message loop is pumped, and then check that the panel ends up matching the engine's raw
 * parameter values.
 */
#include "editor/FaceplateLayout.h"
#include "engine/CcParameterTable.h"
#include "unit/EditorLayoutExpectations.h"
#include "unit/EditorTestSupport.h"

#include <atomic>
#include <thread>

using namespace editor_expectations;

namespace
{
// Maps a layout-table row to its child. The index is used only for the list-backed kinds (knobs,
// switches, step faders, keypad keys) and is not range-checked, so a row's index must lie within
// the list EditorChildren filled. FaceplateArea has no component and yields nullptr, which the
// layout test takes as the cue to check the picture mapping instead.
juce::Component* controlFor (const EditorChildren& parts, Control control, int index)
{
    const auto i = static_cast<size_t> (index);

    switch (control)
    {
        case Control::Knob:             return parts.knobs[i];
        case Control::Switch:           return parts.switches[i];
        case Control::SeqOnButton:      return parts.seqOnButton;
        case Control::StepFader:        return parts.stepFaders[i];
        case Control::PresetDisplay:    return parts.presetDisplay;
        case Control::PresetDownButton: return parts.presetDownButton;
        case Control::PresetUpButton:   return parts.presetUpButton;
        case Control::KeypadKey:        return parts.keypadKeys[i];
        case Control::AllControlsPanel: return parts.allControlsPanel;
        case Control::FaceplateArea:    return nullptr;
    }

    // Reached only for a value outside the enumerators, since every case above returns.
    return nullptr;
}

// Reads the bytes as UTF-8, so escaped multi-byte literals compare as whole characters rather than
// as one char per byte.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

//==============================================================================
using EditorWindow = EditorFixture;

// Covers the default size of 1450x545 and the resize limits, the fixed texts of buttons and
// labels, the keypad names, the step fader ranges and tooltips, and the rotary settings shared by
// every knob.
TEST_F (EditorWindow, EngineCreatesThePanelEditorWithItsChildrenInOrder)
{
    openEditor();
    // ASSERT rather than EXPECT: if the child order does not match, some pointers are null and the
    // dereferences below would crash.
    ASSERT_TRUE (children->complete) << "the editor's children are not the expected controls in the expected order";

    const auto& parts = *children;
    EXPECT_EQ (editor->getWidth(), 1450);
    EXPECT_EQ (editor->getHeight(), 545);
    EXPECT_TRUE (editor->isResizable());

    const auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1320);
    EXPECT_EQ (constrainer->getMinimumHeight(), 460);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 800);

    EXPECT_EQ (parts.panelButton->getButtonText(), "PANEL");
    EXPECT_EQ (parts.allCcButton->getButtonText(), "ALL CC");
    EXPECT_EQ (parts.sendAllButton->getButtonText(), "SEND ALL");
    EXPECT_EQ (parts.creditsButton->getButtonText(), "CREDITS");
    EXPECT_EQ (parts.seqOnButton->getButtonText(), "SEQ ON");
    EXPECT_EQ (parts.presetDownButton->getButtonText(), utf8 ("\xe2\x97\x80"));
    EXPECT_EQ (parts.presetUpButton->getButtonText(), utf8 ("\xe2\x96\xb6"));
    EXPECT_EQ (parts.midiOutputLabel->getText(), "MIDI OUT");
    EXPECT_EQ (parts.midiChannelLabel->getText(), "CHANNEL");
    EXPECT_EQ (parts.presetDisplay->getDisplayText(), "A-00");

    for (int digit = 0; digit < 10; ++digit)
    {
        const auto* key = parts.keypadKeys[static_cast<size_t> (digit)];
        EXPECT_EQ (key->getButtonText(), juce::String (digit));
        EXPECT_EQ (key->getName(), juce::String (digit));
        // Expected alpha is 5 out of 255, about 0.0196; the tolerance absorbs float rounding.
        EXPECT_NEAR (key->getAlpha(), 5.0f / 255.0f, 0.001f);
    }

    for (int step = 1; step <= 16; ++step)
    {
        // Steps count from 1 in tooltips and parameter names, while the list counts from 0, so
        // step 16 is stepFaders[15].
        auto* fader = parts.stepFaders[static_cast<size_t> (step - 1)];
        EXPECT_EQ (fader->getTooltip(), "Step " + juce::String (step) + " pitch");
        EXPECT_EQ (fader->getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (fader->getMinimum(), 24.0);
        EXPECT_EQ (fader->getMaximum(), 96.0);
    }

    for (const auto* knob : parts.knobs)
    {
        const auto rotary = knob->getRotaryParameters();
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269910f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.7266474f);
        EXPECT_TRUE (rotary.stopAtEnd);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    }

    // Each switch is named after its control, in layout order.
    for (size_t i = 0; i < parts.switches.size(); ++i)
        EXPECT_EQ (parts.switches[i]->getTooltip(), findCcParameter (panelSwitchLayout[i].parameterId)->displayName);

    // The resizer must show on the faceplate page too; the page-switching test checks it on both
    // pages.
    EXPECT_TRUE (parts.cornerResizer->isVisible());
}

// Drives each parameter from the engine side and checks that its control follows, then moves
// controls and checks that the parameter follows, so both directions of each binding are covered.
TEST_F (EditorWindow, EveryControlIsBoundToItsParameter)
{
    openEditor();
    ASSERT_TRUE (children->complete);
    const auto& parts = *children;

    for (size_t i = 0; i < panelKnobLayout.size(); ++i)
    {
        // 77 is in the parameter's own range; setParameter converts it to 0..1 before notifying
        // the host.
        setParameter (panelKnobLayout[i].parameterId, 77.0f);
        EXPECT_EQ (parts.knobs[i]->getValue(), 77.0) << panelKnobLayout[i].parameterId;
    }

    for (size_t i = 0; i < panelSwitchLayout.size(); ++i)
    {
        // 127 is the top of a switch's range and must land on its last position, counted from
        // zero: a three-position switch reads 2.
        setParameter (panelSwitchLayout[i].parameterId, 127.0f);
        EXPECT_EQ (parts.switches[i]->getPosition(), panelSwitchLayout[i].positions - 1) << panelSwitchLayout[i].parameterId;
    }

    for (int step = 1; step <= 16; ++step)
    {
        // Step n gets 30 + n, so the faders hold distinct values from 31 to 46 and two swapped
        // bindings would show.
        setParameter ("seq_step_" + juce::String (step), static_cast<float> (30 + step));
        EXPECT_EQ (parts.stepFaders[static_cast<size_t> (step - 1)]->getValue(), 30.0 + step) << step;
    }

    // Turning a knob and a fader moves the parameter; SEQ ON toggles the sequencer.
    parts.knobs[0]->setValue (12.0, juce::sendNotificationSync);
    // sendNotificationSync runs the slider's listeners at once, so the parameter is already
    // updated without pumping messages.
    EXPECT_EQ (rawValue (panelKnobLayout[0].parameterId), 12.0f);

    parts.stepFaders[15]->setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (rawValue ("seq_step_16"), 90.0f);

    // Two clicks check that the value goes from 0 to 1 and back; click pumps messages because
    // triggerClick delivers the click asynchronously.
    click (*parts.seqOnButton);
    EXPECT_EQ (rawValue ("seq_enabled"), 1.0f);
    click (*parts.seqOnButton);
    EXPECT_EQ (rawValue ("seq_enabled"), 0.0f);
}

// For each entry s of editorSizes, every faceplate row's control must sit at that row's bounds[s],
// while the header rows carry one set of bounds for every size.
TEST_F (EditorWindow, ControlsLandOnTheirPixelsAtEverySizeAndTheHeaderStaysPut)
{
    openEditor();
    ASSERT_TRUE (children->complete);
    const auto& parts = *children;

    const std::vector<juce::Component*> header { parts.midiOutputLabel, parts.midiOutputBox, parts.midiChannelLabel,
                                                 parts.midiChannelBox, parts.midiStatusLabel, parts.panelButton,
                                                 parts.allCcButton, parts.sendAllButton, parts.creditsButton };
    // The header vector is ordered to match expectedHeaderBounds row by row, so both must have the
    // same length before they are indexed together.
    ASSERT_EQ (header.size(), std::size (expectedHeaderBounds));

    for (size_t s = 0; s < editorSizes.size(); ++s)
    {
        const auto size = editorSizes[s];
        editor->setSize (size.width, size.height);

        for (const auto& row : expectedFaceplateBounds)
        {
            // A null control here means the FaceplateArea row, whose bounds describe where the
            // picture is drawn rather than a child.
            if (auto* control = controlFor (parts, row.control, row.index))
            {
                EXPECT_EQ (control->getBounds(), row.bounds[s]) << row.name << " (" << row.index << ") at " << size.width;
            }
            else
            {
                // The picture's shown region spans exactly the faceplate area.
                EXPECT_EQ (window().faceplateToEditorPoint (4.0f, 22.0f), row.bounds[s].getPosition()) << size.width;
                // Faceplate points (4, 22) and (2168, 697) are the corners of a region 2164 wide
                // and 675 high, so their mapping must give the row's top-left, its bottom-right
                // and its width.
                EXPECT_EQ (window().faceplateToEditorPoint (2168.0f, 697.0f), row.bounds[s].getBottomRight()) << size.width;
                EXPECT_EQ (window().faceplateToEditorLength (2164.0f), row.bounds[s].getWidth()) << size.width;
            }
        }

        // Header bounds have no size index: they must match the same value at every size.
        for (size_t i = 0; i < header.size(); ++i)
            EXPECT_EQ (header[i]->getBounds(), expectedHeaderBounds[i].bounds) << expectedHeaderBounds[i].name << " at " << size.width;
    }
}

// Sets up port B and channel 5 on the engine and drains everything the engine emitted first, so
// any MIDI or port reopen seen later can only come from building the editor.
TEST_F (EditorWindow, BuildingTheEditorRunsNeitherChooserHandlerAndSendsNothing)
{
    ports.addOutput ("Synth A", "port-a");
    ports.addOutput ("Synth B", "port-b");
    engine->setMidiChannel (5);
    engine->setMidiOutput ("port-b");
    // One engine timer tick runs before port-b's record is cleared, so output produced by the
    // setup is discarded with it.
    engine->timerCallback();
    ports.clearSentMessages ("port-b");

    // Empty the host's queue of the port's patch request too.
    engine->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    engine->processBlock (audio, midi);
    midi.clear();

    // Taken after setup, so the later comparison detects only a reopen caused by the editor.
    const auto timesOpened = ports.getNumTimesOutputOpened ("port-b");

    openEditor();
    ASSERT_TRUE (children->complete);

    EXPECT_EQ (children->midiChannelBox->getSelectedId(), 5);
    // Port B, the second port added, has id 3; in the fifty-cycle test a lone first port has id 2.
    EXPECT_EQ (children->midiOutputBox->getSelectedId(), 3);
    EXPECT_EQ (children->midiStatusLabel->getText(), "Synth B");

    // The output chooser's handler would have reopened the port and asked for a patch.
    EXPECT_EQ (ports.getNumTimesOutputOpened ("port-b"), timesOpened);
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "port-b");
    EXPECT_EQ (engine->midiChannel.load(), 5);

    // A timer tick and an audio block after opening must both produce nothing: no message on the
    // port and no event for the host.
    engine->timerCallback();
    EXPECT_TRUE (ports.getSentMessages ("port-b").empty());

    engine->processBlock (audio, midi);
    EXPECT_EQ (midi.getNumEvents(), 0);
    engine->releaseResources();
}

TEST_F (EditorWindow, FaceplatePageShowsFirstAndThePageButtonsSwapExactlyTheFaceplateControls)
{
    // The all-controls panel must be visible exactly when the faceplate controls are hidden, with
    // the header and resizer visible on both pages. ASSERT_TRUE inside this lambda ends only the
    // lambda, not the test.
    const auto expectPage = [this] (bool faceplate, const char* when)
    {
        ASSERT_TRUE (children->complete);
        EXPECT_EQ (children->allControlsPanel->isVisible(), ! faceplate) << when;

        for (auto* control : children->faceplateControls())
            EXPECT_EQ (control->isVisible(), faceplate) << when << ": " << control->getName();

        for (auto* control : children->headerControls())
            EXPECT_TRUE (control->isVisible()) << when << ": " << control->getName();

        EXPECT_TRUE (children->cornerResizer->isVisible()) << when;
    };

    openEditor();
    expectPage (true, "after construction");

    click (*children->allCcButton);
    expectPage (false, "after ALL CC");

    // A second ALL CC click must leave the page as it is, so the button selects its page rather
    // than toggling.
    click (*children->allCcButton);
    expectPage (false, "after ALL CC twice");

    click (*children->panelButton);
    expectPage (true, "after PANEL");

    // Leaves the editor on the all-controls page at a non-default size before closing, so the
    // checks after reopening show that neither carries over to a new editor.
    click (*children->allCcButton);
    editor->setSize (1700, 700);
    closeEditor();

    openEditor();
    expectPage (true, "after reopening");
    EXPECT_EQ (editor->getWidth(), 1450);
    EXPECT_EQ (editor->getHeight(), 545);
}

// Calls the editor's own paint into an image, so child controls add no pixels. Colour and
// brightness sampling then shows that the picture and its captions appear only on the faceplate
// page, while the header bar and title appear on both.
TEST_F (EditorWindow, PaintsThePictureAndItsCaptionsOnlyOnTheFaceplatePage)
{
    openEditor();
    ASSERT_TRUE (children->complete);

    const juce::Colour background (0xff101415);
    const juce::Colour headerBar (0xff252b2c);

    const auto paintEditor = [this]
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        window().paint (g);
        return image;
    };

    // Counts every pixel brighter than 0.8, which detects light text such as the title and
    // captions.
    const auto countBrightPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    ++count;
        return count;
    };

    // Samples every 7th pixel in each direction and counts those not exactly equal to colour; on
    // the 1450x495 area below the header that is 208 x 71 samples.
    const auto countPixelsUnlike = [] (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 7)
            for (int x = area.getX(); x < area.getRight(); x += 7)
                if (image.getPixelAt (x, y) != colour)
                    ++count;
        return count;
    };

    // Rectangles in editor pixels at the default 1450x545 size, which is why no setSize comes
    // before painting.
    const juce::Rectangle<int> title (14, 2, 320, 24);
    const juce::Rectangle<int> belowHeader (0, 50, 1450, 495);
    const juce::Rectangle<int> sequencerHeading (224, 177, 127, 16);
    const juce::Rectangle<int> panelLine (955, 119, 348, 19);

    click (*children->allCcButton);
    const auto allControlsPage = paintEditor();

    // Rows 40 and 49 lie in the header bar; belowHeader starts at 50, just beneath it.
    EXPECT_EQ (allControlsPage.getPixelAt (1400, 40), headerBar);
    EXPECT_EQ (allControlsPage.getPixelAt (1400, 49), headerBar);
    EXPECT_GT (countBrightPixels (allControlsPage, title), 20);
    EXPECT_EQ (countPixelsUnlike (allControlsPage, background, belowHeader), 0) << "the faceplate was drawn on the all-controls page";

    click (*children->panelButton);
    const auto faceplatePage = paintEditor();

    EXPECT_EQ (faceplatePage.getPixelAt (1400, 40), headerBar);
    EXPECT_GT (countBrightPixels (faceplatePage, title), 20);
    EXPECT_GT (countBrightPixels (faceplatePage, sequencerHeading), 20);
    EXPECT_GT (countBrightPixels (faceplatePage, panelLine), 20);

    // The picture fills the faceplate area: hardly any sampled point there keeps the plain background.
    const auto faceplateArea = faceplateAreaForEditorSize (1450, 545);
    // The number of points countPixelsUnlike visits, ceil(w/7) * ceil(h/7), written as (n + 6) /
    // 7; more than nine tenths of them must differ from the background.
    const int sampled = ((faceplateArea.getWidth() + 6) / 7) * ((faceplateArea.getHeight() + 6) / 7);
    EXPECT_GT (countPixelsUnlike (faceplatePage, background, faceplateArea), sampled * 9 / 10);
}

//==============================================================================
TEST_F (EditorWindow, OpensAndClosesFiftyTimesOnOneEngine)
{
    // Over fifty cycles, each new editor must become the active one and start at the default size
    // on the faceplate page with port A (id 2) chosen. Closing it must leave no active editor.
    ports.addOutput ("Synth A", "port-a");
    engine->setMidiOutput ("port-a");

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto& window = openEditor();
        ASSERT_TRUE (children->complete) << "cycle " << cycle;
        EXPECT_EQ (engine->getActiveEditor(), editor.get());
        EXPECT_EQ (window.getWidth(), 1450);
        EXPECT_FALSE (children->allControlsPanel->isVisible()) << "cycle " << cycle;
        EXPECT_EQ (children->midiOutputBox->getSelectedId(), 2);

        // Every fifth cycle switches to the all-controls page before closing, so the following
        // open also checks that the page resets.
        if (cycle % 5 == 0)
            click (*children->allCcButton);

        // Sizes grow by 12x6 per cycle, from 1320x460 up to 1908x754 at cycle 49, inside the
        // 1920x800 maximum.
        window.setSize (1320 + cycle * 12, 460 + cycle * 6);
        // Runs the editor's timer by hand, so each close follows at least one tick.
        window.timerCallback();
        closeEditor();

        EXPECT_EQ (engine->getActiveEditor(), nullptr);
    }

    // No closed editor's listener is left on the engine: every parameter changes on this thread and on another.
    for (auto* parameter : engine->getParameters())
        parameter->setValueNotifyingHost (0.7f);

    std::thread ([this]
    {
        for (auto* parameter : engine->getParameters())
            parameter->setValueNotifyingHost (0.2f);
    }).join();

    // Delivers whatever the second thread's changes posted, while no editor exists; the port
    // chosen before the cycles must still be chosen afterwards.
    pumpPendingMessages();
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "port-a");
}

// A restorer thread loads the same saved state again and again while editors are opened and closed
// here. Afterwards a fresh editor must show the saved knob values, preset and channel.
TEST_F (EditorWindow, StateRestoredOnAnotherThreadWhileTheEditorIsBeingBuilt)
{
    QuorvelAudioProcessor source (ports);
    for (size_t i = 0; i < panelKnobLayout.size(); ++i)
    {
        auto* parameter = source.parameters.getParameter (panelKnobLayout[i].parameterId);
        // Knob i gets 10 + 4i (knob 3 gets 22), so every knob carries its own value.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (10 + 4 * i)));
    }
    // Expected to show as C-12 on the restored editor's display.
    source.selectPreset (2, 12);
    source.setMidiChannel (7);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    std::thread restorer ([&]
    {
        // Runs until stop is set and at least one restore has finished, so the state has been
        // applied even if the editor rounds end first.
        while (! stop.load() || restores.load() == 0)
        {
            engine->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            ++restores;
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        openEditor();
        ASSERT_TRUE (children->complete);
        pumpPendingMessages();
        closeEditor();
    }

    stop = true;
    restorer.join();

    // The restorer has joined, so this editor is built from settled state; the pump and the timer
    // tick bring any pending updates onto the controls.
    openEditor();
    pumpPendingMessages();
    window().timerCallback();

    for (size_t i = 0; i < panelKnobLayout.size(); ++i)
        EXPECT_EQ (children->knobs[i]->getValue(), 10.0 + 4.0 * static_cast<double> (i)) << panelKnobLayout[i].parameterId;

    EXPECT_EQ (children->presetDisplay->getDisplayText(), "C-12");
    EXPECT_EQ (children->midiChannelBox->getSelectedId(), 7);
}

// Three threads change every parameter for 100 rounds while the message thread paints and ticks.
// After one last change per parameter, the controls must equal the engine's raw values exactly.
TEST_F (EditorWindow, FollowsParametersChangedFromOtherThreads)
{
    openEditor();
    ASSERT_TRUE (children->complete);

    const auto parameters = engine->getParameters();
    constexpr int numThreads = 3;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&parameters, &finished, t]
        {
            for (int round = 0; round < 100; ++round)
                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost (static_cast<float> ((round * 7 + t * 13) % 101) / 100.0f);

            ++finished;
        });

    // The panel keeps painting and handling its timer while the changes pour in.
    EXPECT_TRUE (pumpMessagesUntil ([&] { window().timerCallback(); renderComponent (*editor, 1450, 545); return finished.load() == numThreads; }));

    for (auto& thread : threads)
        thread.join();

    // One last change per parameter from another thread; the panel must end up showing exactly these values.
    std::thread ([&parameters]
    {
        // Parameter i gets (i mod 5) / 4, one of 0, 0.25, 0.5, 0.75 or 1, so neighbouring
        // parameters differ.
        for (size_t i = 0; i < parameters.size(); ++i)
            parameters[static_cast<int> (i)]->setValueNotifyingHost (static_cast<float> (i % 5) / 4.0f);
    }).join();

    // Pump first, then tick: messages posted by the thread are delivered before the timer
    // refreshes the controls.
    pumpPendingMessages();
    window().timerCallback();

    // Compared with raw values because the thread set normalized 0..1 values, while the knobs show
    // the parameter's own range.
    for (size_t i = 0; i < panelKnobLayout.size(); ++i)
        EXPECT_EQ (children->knobs[i]->getValue(), static_cast<double> (rawValue (panelKnobLayout[i].parameterId)))
            << panelKnobLayout[i].parameterId;

    for (int step = 1; step <= 16; ++step)
        EXPECT_EQ (children->stepFaders[static_cast<size_t> (step - 1)]->getValue(),
                   static_cast<double> (rawValue (("seq_step_" + juce::String (step)).toRawUTF8()))) << step;

    // The toggle must read on exactly when the raw sequencer value is above one half.
    EXPECT_EQ (children->seqOnButton->getToggleState(), rawValue ("seq_enabled") > 0.5f);
    EXPECT_EQ (children->presetDisplay->getDisplayText(), engine->getPresetDisplayText());
}
