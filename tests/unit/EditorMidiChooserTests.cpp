/*
 * Checks the editor's MIDI output and channel choosers against the engine and a set of simulated
 * ports. The output list has id 1, "Host MIDI only", followed by one item per port in the order
 * the ports report, so a port's id is its position plus 2. Choosing an item hands that port's
 * identifier to the engine, which opens it. The status label names the port the engine has open,
 * or says Host MIDI only, whatever the list shows. The editor's timer rebuilds the list when the
 * port count changes, and it also updates the preset display.
 */
#include "unit/EditorTestSupport.h"

namespace
{
class EditorMidiChoosers : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Three ports give the output chooser ids 2, 3 and 4 after the Host MIDI only item.
        ports.addOutput ("Port A", "id-a");
        ports.addOutput ("Port B", "id-b");
        ports.addOutput ("Port C", "id-c");
    }

    juce::ComboBox& outputBox()   { return *children->midiOutputBox; }
    juce::ComboBox& channelBox()  { return *children->midiChannelBox; }
    juce::String statusText()     { return children->midiStatusLabel->getText(); }
};
} // namespace

TEST_F (EditorMidiChoosers, ListsThePortsAndSelectsTheOneTheEngineHolds)
{
    engine->setMidiOutput ("id-b");
    openEditor();
    ASSERT_TRUE (children->complete);

    EXPECT_EQ (itemTexts (outputBox()), juce::StringArray ("Host MIDI only", "Port A", "Port B", "Port C"));
    EXPECT_EQ (itemIds (outputBox()), juce::Array<int> (1, 2, 3, 4));
    EXPECT_EQ (outputBox().getSelectedId(), 3);
    EXPECT_EQ (statusText(), "Port B");

    EXPECT_EQ (itemTexts (channelBox()), juce::StringArray ("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                            "13", "14", "15", "16"));
    EXPECT_EQ (channelBox().getSelectedId(), 1);

    // Each item stands for its port: choosing it hands that port's identifier to the engine.
    const juce::StringArray identifiers { "", "id-a", "id-b", "id-c" };

    for (int index = 0; index < identifiers.size(); ++index)
    {
        // Counting the opens of id-a before each choice shows that a choice opens only its own
        // port: the count rises only for index 1.
        const auto opened = ports.getNumTimesOutputOpened ("id-a");
        choose (outputBox(), itemIds (outputBox())[index]);

        EXPECT_EQ (engine->getMidiOutputIdentifier(), identifiers[index]) << index;
        EXPECT_EQ (statusText(), index == 0 ? juce::String ("Host MIDI only") : itemTexts (outputBox())[index]) << index;
        EXPECT_EQ (outputBox().getSelectedItemIndex(), index) << "the list must not be rebuilt after a choice";
        EXPECT_EQ (ports.getNumTimesOutputOpened ("id-a"), opened + (index == 1 ? 1 : 0)) << index;
    }
}

TEST_F (EditorMidiChoosers, ChoosingHostMidiOnlyClosesThePort)
{
    engine->setMidiOutput ("id-c");
    openEditor();
    ASSERT_TRUE (children->complete);
    ASSERT_TRUE (ports.isOutputOpen ("id-c"));

    // Id 1 is Host MIDI only: the engine's identifier becomes empty and the open port is closed.
    choose (outputBox(), 1);

    EXPECT_EQ (engine->getMidiOutputIdentifier(), juce::String());
    EXPECT_FALSE (ports.isOutputOpen ("id-c"));
    EXPECT_EQ (statusText(), "Host MIDI only");
    EXPECT_EQ (outputBox().getSelectedId(), 1);
}

TEST_F (EditorMidiChoosers, APortThatFailsToOpenStaysChosenWhileTheStatusSaysHostMidiOnly)
{
    // The third argument makes this port fail to open. As the fourth port, it gets id 5.
    ports.addOutput ("Busy Port", "id-busy", true);
    engine->setMidiOutput ("id-a");
    openEditor();
    ASSERT_TRUE (children->complete);
    ASSERT_EQ (outputBox().getItemText (4), "Busy Port");

    choose (outputBox(), 5);

    EXPECT_EQ (outputBox().getSelectedId(), 5);
    EXPECT_EQ (statusText(), "Host MIDI only");
    // The engine keeps the failed port's identifier, and id-a is closed even though the new port
    // did not open.
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "id-busy");
    EXPECT_FALSE (ports.isOutputOpen ("id-a"));

    // The engine keeps the identifier, so a rebuilt list selects the port again.
    window().refreshMidiOutputs();
    EXPECT_EQ (outputBox().getSelectedId(), 5);
    EXPECT_EQ (statusText(), "Host MIDI only");
}

TEST_F (EditorMidiChoosers, FollowsPortsPluggedAndUnpluggedBetweenTimerTicks)
{
    engine->setMidiOutput ("id-b");
    openEditor();
    ASSERT_TRUE (children->complete);

    // Plugging in a port lists it at the next tick; the selection stays on the stored port.
    ports.addOutput ("Port D", "id-d");
    window().timerCallback();
    EXPECT_EQ (itemTexts (outputBox()), juce::StringArray ("Host MIDI only", "Port A", "Port B", "Port C", "Port D"));
    EXPECT_EQ (outputBox().getSelectedId(), 3);

    // Unplugging the chosen port: the chooser falls back to "Host MIDI only" while the label still names the port the
    // engine holds open.
    ports.removeOutput ("id-b");
    window().timerCallback();
    EXPECT_EQ (itemTexts (outputBox()), juce::StringArray ("Host MIDI only", "Port A", "Port C", "Port D"));
    EXPECT_EQ (outputBox().getSelectedId(), 1);
    EXPECT_EQ (statusText(), "Port B");
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "id-b");

    // A port swapped for another between two ticks leaves the count and so the list unchanged.
    ports.removeOutput ("id-c");
    ports.addOutput ("Port E", "id-e");
    window().timerCallback();
    EXPECT_EQ (itemTexts (outputBox()), juce::StringArray ("Host MIDI only", "Port A", "Port C", "Port D"));

    // Plugging the chosen port back in selects it again; the identifiers follow the new list.
    ports.addOutput ("Port B", "id-b");
    window().timerCallback();
    // The list follows the order the ports now report: C went, and E and B came, so B is id 5 and
    // E is id 4.
    EXPECT_EQ (itemTexts (outputBox()), juce::StringArray ("Host MIDI only", "Port A", "Port D", "Port E", "Port B"));
    EXPECT_EQ (outputBox().getSelectedId(), 5);

    choose (outputBox(), 4);
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "id-e");
    EXPECT_EQ (statusText(), "Port E");
}

TEST_F (EditorMidiChoosers, ANamelessPortIsListedSoItemsAndIdentifiersStayAligned)
{
    // A port with an empty name is listed under its identifier instead of being dropped, so ids
    // keep matching positions and Port Z is id 6.
    ports.addOutput ("", "id-nameless");
    ports.addOutput ("Port Z", "id-z");
    openEditor();
    ASSERT_TRUE (children->complete);

    EXPECT_EQ (itemTexts (outputBox()),
               juce::StringArray ("Host MIDI only", "Port A", "Port B", "Port C", "id-nameless", "Port Z"));

    choose (outputBox(), 6);
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "id-z");
    EXPECT_EQ (statusText(), "Port Z");

    choose (outputBox(), 5);
    EXPECT_EQ (engine->getMidiOutputIdentifier(), "id-nameless");
}

TEST (EditorMidiOutputItems, EveryPortGetsAVisibleText)
{
    struct Case { const char* name; const char* identifier; int index; const char* text; };
    // The text falls back from the name to the identifier, then to a label numbered from 1, so
    // index 2 gives MIDI output 3.
    const Case cases[] {
        { "PRO 800", "usb-1", 0, "PRO 800" },
        { "", "usb-2", 1, "usb-2" },
        { "", "", 2, "MIDI output 3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (midiOutputItemText (juce::MidiDeviceInfo (c.name, c.identifier), c.index), c.text) << c.identifier;
}

TEST_F (EditorMidiChoosers, NoPortsLeavesOnlyHostMidiOnly)
{
    ports.removeOutput ("id-a");
    ports.removeOutput ("id-b");
    ports.removeOutput ("id-c");
    openEditor();
    ASSERT_TRUE (children->complete);

    EXPECT_EQ (itemTexts (outputBox()), juce::StringArray ("Host MIDI only"));
    EXPECT_EQ (outputBox().getSelectedId(), 1);
    EXPECT_EQ (statusText(), "Host MIDI only");
}

TEST_F (EditorMidiChoosers, TheChannelChooserSetsTheEngineChannelAndKeepsItsOwnSelection)
{
    openEditor();
    ASSERT_TRUE (children->complete);

    // Channel ids equal channel numbers, so id 10 sets channel 10.
    choose (channelBox(), 10);
    EXPECT_EQ (engine->midiChannel.load(), 10);

    // A state restored with another channel does not move the chooser.
    QuorvelAudioProcessor other (ports);
    other.setMidiChannel (3);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    engine->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    window().timerCallback();

    EXPECT_EQ (engine->midiChannel.load(), 3);
    EXPECT_EQ (channelBox().getSelectedId(), 10);

    choose (channelBox(), 16);
    EXPECT_EQ (engine->midiChannel.load(), 16);

    // The engine's next message goes out on the new channel.
    ports.addOutput ("Synth", "id-synth");
    window().timerCallback();
    choose (outputBox(), 5);
    engine->timerCallback();
    ports.clearSentMessages ("id-synth");
    engine->sendBankAndProgram();
    engine->timerCallback();
    const auto sent = ports.getSentMessages ("id-synth");
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.front().getChannel(), 16);
}

TEST_F (EditorMidiChoosers, TheTimerShowsThePresetWhoeverChoseIt)
{
    openEditor();
    ASSERT_TRUE (children->complete);
    EXPECT_EQ (children->presetDisplay->getDisplayText(), "A-00");

    engine->selectPreset (3, 7);
    // selectPreset does not reach the display until the editor's timer ticks.
    EXPECT_EQ (children->presetDisplay->getDisplayText(), "A-00");
    window().timerCallback();
    EXPECT_EQ (children->presetDisplay->getDisplayText(), "D-07");

    setParameter ("preset_bank", 1.0f);
    setParameter ("preset_program", 99.0f);
    window().timerCallback();
    EXPECT_EQ (children->presetDisplay->getDisplayText(), "B-99");

    // The timer runs on its own, too.
    engine->selectPreset (2, 40);
    // Nothing ticks the timer by hand here; the message loop is pumped until the editor's own
    // timer updates the display.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return children->presetDisplay->getDisplayText() == "C-40"; }));
}
