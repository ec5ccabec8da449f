/*
 * Drives the editor's preset keypad and step buttons against a simulated synthesizer. After each
 * press it checks the engine's bank and program, the messages the synthesizer received and the
 * display text. Each KeypadCase starts the engine at a preset, opens the editor and replays its
 * Press list through perform. The fixture's alreadyHeard counter marks where the synthesizer's log
 * was last read, so each check sees only what one press sent. Host preset moves and editor
 * reopening send nothing that is checked, so their expected index bytes are zero.
 */
#include "editor/FaceplateLayout.h"
#include "support/MidiBytes.h"
#include "support/SimulatedPro800.h"
#include "unit/EditorTestSupport.h"

#include <vector>

namespace
{
enum class Action { Digit, Up, Down, HostMovesPreset, ReopenEditor };

struct Press
{
    Action action;
    int digit;           // the key for Digit
    int bank;            // the preset selected afterwards (for HostMovesPreset: the preset the host sets)
    int program;
    const char* label;   // what the display shows afterwards
    int indexLow;        // the preset index in the patch request's two 7-bit bytes, when the press sends one
    // Worked example: B-75 is index 175, which splits into 175 − 128 = 47 (0x2f) low and 1 high.
    // getCurrentPresetIndex reads the same preset as bank × 100 + program.
    int indexHigh;
};

struct KeypadCase
{
    const char* what;
    int startBank;
    int startProgram;
    std::vector<Press> presses;
};

Press digit (int d, int bank, int program, const char* label, int indexLow, int indexHigh)
{
    return { Action::Digit, d, bank, program, label, indexLow, indexHigh };
}

Press up (int bank, int program, const char* label, int indexLow, int indexHigh)
{
    return { Action::Up, 0, bank, program, label, indexLow, indexHigh };
}

Press down (int bank, int program, const char* label, int indexLow, int indexHigh)
{
    return { Action::Down, 0, bank, program, label, indexLow, indexHigh };
}

Press hostMovesPresetTo (int bank, int program, const char* label) { return { Action::HostMovesPreset, 0, bank, program, label, 0, 0 }; }
Press reopenEditor (int bank, int program, const char* label)      { return { Action::ReopenEditor, 0, bank, program, label, 0, 0 }; }

class EditorKeypad : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The tick lets the engine send what choosing the port produces, and that is then
        // forgotten so every case starts from an empty log.
        engine->setMidiOutput (synth.getOutputIdentifier());
        engine->timerCallback();
        forgetWhatTheSynthesizerHeard();
    }

    /** Moves the engine to a preset as a host would, then forgets what that sent. */
    void startAt (int bank, int program)
    {
        engine->selectPreset (bank, program);
        engine->timerCallback();
        forgetWhatTheSynthesizerHeard();
    }

    void forgetWhatTheSynthesizerHeard()
    {
        alreadyHeard = synth.getReceivedMessages().size();
    }

    // Copies the log after alreadyHeard. The min keeps the start inside the log if the log is
    // shorter than the mark.
    std::vector<juce::MidiMessage> heardSinceLastTime() const
    {
        const auto all = synth.getReceivedMessages();
        return { all.begin() + static_cast<std::ptrdiff_t> (std::min (alreadyHeard, all.size())), all.end() };
    }

    void perform (const Press& press)
    {
        switch (press.action)
        {
            case Action::Digit:           click (*children->keypadKeys[static_cast<size_t> (press.digit)]); break;
            case Action::Up:              click (*children->presetUpButton); break;
            case Action::Down:            click (*children->presetDownButton); break;
            // Setting the two parameters and ticking moves the engine as a host would. What that
            // sends is forgotten because no request is expected from this step.
            case Action::HostMovesPreset: setParameter ("preset_bank", static_cast<float> (press.bank));
                                          setParameter ("preset_program", static_cast<float> (press.program));
                                          engine->timerCallback();
                                          forgetWhatTheSynthesizerHeard();
                                          break;
            // Closing and opening builds a fresh editor, which drops any typed entry, as the last
            // case checks.
            case Action::ReopenEditor:    closeEditor(); openEditor(); break;
        }
    }

    SimulatedPro800 synth { ports };
    size_t alreadyHeard = 0;
};
} // namespace

TEST_F (EditorKeypad, EveryPressSelectsAPresetAndTheSynthesizerHearsAllThreeMessages)
{
    // Entries roll by keeping the last two digits: 7 then 5 gives 75, then 3 gives 53. A host move
    // changes the preset but not the entry, so after 12 and a move to 50, the digit 3 gives 23, in
    // the host's bank.
    const KeypadCase cases[] {
        { "digits roll into a two-digit program in the current bank", 1, 40,
          { digit (7, 1, 7, "B-07", 0x6b, 0x00), digit (5, 1, 75, "B-75", 0x2f, 0x01), digit (3, 1, 53, "B-53", 0x19, 0x01) } },
        { "the same digit twice selects the same preset twice", 0, 0,
          { digit (0, 0, 0, "A-00", 0x00, 0x00), digit (0, 0, 0, "A-00", 0x00, 0x00) } },
        { "a step ends the entry; the next digit starts a new one", 1, 99,
          { up (2, 0, "C-00", 0x48, 0x01), digit (4, 2, 4, "C-04", 0x4c, 0x01) } },
        { "a step up ends a typed entry", 1, 40,
          { digit (1, 1, 1, "B-01", 0x65, 0x00), up (1, 2, "B-02", 0x66, 0x00), digit (4, 1, 4, "B-04", 0x68, 0x00) } },
        { "a step down ends a typed entry", 1, 40,
          { digit (1, 1, 1, "B-01", 0x65, 0x00), down (1, 0, "B-00", 0x64, 0x00), digit (5, 1, 5, "B-05", 0x69, 0x00) } },
        { "stepping down from the first preset wraps to the last", 0, 0,
          { down (3, 99, "D-99", 0x0f, 0x03) } },
        { "stepping up from the last preset wraps to the first", 3, 99,
          { up (0, 0, "A-00", 0x00, 0x00), up (0, 1, "A-01", 0x01, 0x00) } },
        { "a host moving the preset keeps the entry rolling", 1, 0,
          { digit (1, 1, 1, "B-01", 0x65, 0x00), digit (2, 1, 12, "B-12", 0x70, 0x00), hostMovesPresetTo (1, 50, "B-50"),
            digit (3, 1, 23, "B-23", 0x7b, 0x00) } },
        { "the keypad types into the bank the host chose", 0, 0,
          { digit (6, 0, 6, "A-06", 0x06, 0x00), hostMovesPresetTo (3, 10, "D-10"), digit (1, 3, 61, "D-61", 0x69, 0x02) } },
        { "a reopened editor starts without an entry", 1, 0,
          { digit (1, 1, 1, "B-01", 0x65, 0x00), digit (2, 1, 12, "B-12", 0x70, 0x00), reopenEditor (1, 12, "B-12"),
            digit (3, 1, 3, "B-03", 0x67, 0x00) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAt (c.startBank, c.startProgram);
        openEditor();
        ASSERT_TRUE (children->complete);

        for (size_t p = 0; p < c.presses.size(); ++p)
        {
            const auto& press = c.presses[p];
            SCOPED_TRACE ("press " + std::to_string (p + 1));
            perform (press);

            const bool sendsPreset = press.action != Action::HostMovesPreset && press.action != Action::ReopenEditor;

            if (sendsPreset)
            {
                // Waits for the three messages that make up a preset change before comparing them.
                ASSERT_TRUE (pumpMessagesUntil ([this] { return heardSinceLastTime().size() >= 3; }))
                    << "the synthesizer did not receive the preset's messages";

                EXPECT_EQ (bytesOf (heardSinceLastTime()), presetMessages (press.bank, press.program, press.indexLow, press.indexHigh));

                // Forgotten before the next press, so that press's check starts after these
                // messages.
                forgetWhatTheSynthesizerHeard();
                EXPECT_EQ (synth.getCurrentPresetIndex(), press.bank * 100 + press.program);
            }

            EXPECT_EQ (engine->getCurrentPresetBank(), press.bank);
            EXPECT_EQ (engine->getCurrentPresetProgram(), press.program);

            // The display updates on the editor's timer, so the timer is ticked before the label
            // is read.
            window().timerCallback();
            EXPECT_EQ (children->presetDisplay->getDisplayText(), press.label);
        }

        closeEditor();
    }
}

TEST (EditorKeypadEntry, KeepsTheLastTwoDigitsTyped)
{
    // An entry of −1 stands for no digits typed yet. The cases fit the rule of keeping the
    // previous entry's last digit as tens: 10 then 0 gives 0, 5 then 0 gives 50, and from −1 the
    // digit stands alone.
    struct Case { int entry; int digit; int next; };
    const Case cases[] {
        { -1, 0, 0 }, { -1, 7, 7 }, { 0, 0, 0 }, { 7, 5, 75 }, { 75, 3, 53 }, { 99, 9, 99 }, { 10, 0, 0 }, { 5, 0, 50 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nextKeypadEntry (c.entry, c.digit), c.next) << c.entry << " then " << c.digit;
}

TEST_F (EditorKeypad, ThePanelFollowsThePatchTheSynthesizerSendsBack)
{
    startAt (1, 40);
    openEditor();
    ASSERT_TRUE (children->complete);

    click (*children->keypadKeys[7]);
    // Key 7 in bank 1 selects preset 107. Its 39 control values are what the panel must end up
    // showing.
    const auto expected = synth.getControlValues (107);
    ASSERT_EQ (expected.size(), 39u);
    ASSERT_NE (expected, synth.getControlValues (140)) << "the two presets must hold different patches";

    // Knobs whose parameter the patch does not hold are skipped. The check fails while any held
    // value differs from its knob.
    const auto panelShowsThePatch = [&]
    {
        for (size_t i = 0; i < panelKnobLayout.size(); ++i)
        {
            const auto found = expected.find (panelKnobLayout[i].parameterId);
            if (found != expected.end() && children->knobs[i]->getValue() != static_cast<double> (found->second))
                return false;
        }
        return true;
    };

    EXPECT_TRUE (pumpMessagesUntil (panelShowsThePatch));
    EXPECT_EQ (synth.getNumRequestsReceived(), 3);   // the port choice, the starting preset and the key
}
