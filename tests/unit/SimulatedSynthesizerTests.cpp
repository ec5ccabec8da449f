/*
 * Runs the engine against a simulated PRO-800 over virtual MIDI ports and checks the round trips
 * between them. Choosing the synthesizer's port requests its current patch, and the reply is held
 * until the engine's timer applies it to the panel parameters. Turning a control changes only that
 * control in the patch. Preset changes from the keypad or the host move the synthesizer and reload
 * the panel, and a saved state is restored before the synthesizer's patch replaces its patch
 * controls. Tests run the timer by hand through tick() and drain host MIDI with takeHostMidi,
 * asserting that a loaded patch is never echoed to either side.
 */
#include "engine/PatchDump.h"
#include "support/EngineMidiCapture.h"
#include "support/QuorvelAudioProcessorTestAccess.h"
#include "support/SimulatedPro800.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Messages = std::vector<MidiBytes>;
using Access = QuorvelAudioProcessorTestAccess;

// Ten seconds; a wait that runs out fails the ASSERT on waitForRepliesDelivered instead of
// hanging.
constexpr int replyTimeoutMilliseconds = 10000;

/** An engine and a synthesizer, wired together through the synthesizer's own pair of ports. */
class SimulatedSynthesizer : public testing::Test
{
protected:
    // Both controls start away from their defaults, so a dump that reset them would show. The host
    // MIDI these changes produce is discarded, and one tick lets the timer handle them before any
    // test begins.
    SimulatedSynthesizer()
    {
        // Two controls a patch does not hold: they must keep their values through every dump.
        setParameterValue (engine, "master_tune", 70.0f);
        setParameterValue (engine, "main_volume", 90.0f);
        takeHostMidi (engine);
        engine.timerCallback();
    }

    /** One tick of the engine's timer, as the message thread runs it. */
    void tick() { engine.timerCallback(); }

    int receivedCount() const { return (int) synthesizer.getReceivedMessages().size(); }

    /** Lets the synthesizer's replies so far reach the engine, then lets the engine apply them. */
    void receiveReplies (int totalReplies)
    {
        // An ASSERT inside a helper returns only from the helper. The calling test goes on, so a
        // missing reply shows up as further failures.
        ASSERT_TRUE (synthesizer.waitForRepliesDelivered (totalReplies, replyTimeoutMilliseconds));
        EXPECT_TRUE (Access::hasPendingDump (engine)) << "the reply is held until the timer applies it";
        tick();
        EXPECT_FALSE (Access::hasPendingDump (engine));
    }

    void expectPanelShowsSynthesizerPatch (int presetIndex)
    {
        const auto patchValues = synthesizer.getControlValues (presetIndex);
        // A patch holds 39 controls. master_tune and main_volume are not among them and must keep
        // the values the constructor set.
        ASSERT_EQ (patchValues.size(), 39u);

        for (const auto& [id, value] : patchValues)
            EXPECT_EQ (parameterValue (engine, id), (float) value) << id << " of preset " << presetIndex;

        EXPECT_EQ (parameterValue (engine, "master_tune"), 70.0f);
        EXPECT_EQ (parameterValue (engine, "main_volume"), 90.0f);
    }

    void chooseSynthesizerPort()
    {
        // Choosing the port sends the dump request to host MIDI at once. The tick passes it on to
        // the synthesizer, and its single reply is then applied.
        ASSERT_TRUE (engine.setMidiOutput (synthesizer.getOutputIdentifier()));
        ASSERT_EQ (takeHostMidi (engine), Messages { patchDumpRequestBytes (0x00, 0x00) });
        tick();
        receiveReplies (1);
    }

    // Members are built top to bottom and destroyed in reverse, so the ports exist before, and
    // outlive, the synthesizer and engine that take them.
    VirtualMidiPortSystem ports;
    SimulatedPro800 synthesizer { ports };
    QuorvelAudioProcessor engine { ports };
};
} // namespace

TEST_F (SimulatedSynthesizer, ChoosingItsPortLoadsItsCurrentPatchWithoutEcho)
{
    ASSERT_TRUE (engine.setMidiOutput (synthesizer.getOutputIdentifier()));
    EXPECT_EQ (engine.getMidiOutputName(), "PRO-800 MIDI Out");
    // Choosing the output also starts the paired input named by the synthesizer, through which its
    // replies come back.
    EXPECT_TRUE (ports.isInputStarted (synthesizer.getInputIdentifier()));
    EXPECT_EQ (takeHostMidi (engine), Messages { patchDumpRequestBytes (0x00, 0x00) });

    tick();
    // The request reaches the synthesizer only on the timer tick, and it is the only message the
    // synthesizer has received.
    EXPECT_EQ (synthesizer.getNumRequestsReceived(), 1);
    EXPECT_EQ (receivedCount(), 1);

    receiveReplies (1);
    expectPanelShowsSynthesizerPatch (0);
    EXPECT_EQ (engine.getPresetDisplayText(), "A-00");

    // Nothing goes back: not to the host, not to the synthesizer.
    EXPECT_TRUE (takeHostMidi (engine).empty());
    // A further tick sends nothing, because the applied patch is not passed on as a change.
    tick();
    EXPECT_EQ (receivedCount(), 1);
}

TEST_F (SimulatedSynthesizer, TurningAControlChangesThePatchByExactlyThatControl)
{
    chooseSynthesizerPort();

    struct Case { const char* id; float value; int shown; };
    // For some controls the value the synthesizer holds differs from the one set; osca_saw at 100
    // reads 127 and at 10 reads 0. The shown column is what getControlValues must hold afterwards.
    const Case cases[] {
        { "osca_freq", 100.0f, 100 },
        { "noise", 127.0f, 127 },
        { "osca_saw", 100.0f, 127 },
        { "osca_saw", 10.0f, 0 },
        { "lfo_dest_filter", 127.0f, 127 },
        { "lfo_dest_filter", 0.0f, 0 },
        { "lfo_shape", 90.0f, 127 },
        { "vcf_keyboard", 60.0f, 64 },
        { "vcf_keyboard", 120.0f, 127 },
        { "unison", 64.0f, 127 },
    };

    for (const auto& c : cases)
    {
        // Each case compares against the patch just before it, so earlier cases' changes carry
        // over.
        const auto before = synthesizer.getControlValues (0);
        const auto patchBefore = synthesizer.getPatch (0);

        setParameterValue (engine, c.id, c.value);
        tick();

        auto expected = before;
        expected[c.id] = c.shown;
        EXPECT_EQ (synthesizer.getControlValues (0), expected) << c.id << " = " << c.value;

        // Only the bytes that hold this control moved.
        const auto patchAfter = synthesizer.getPatch (0);
        const auto* field = findPatchDumpField (c.id);
        ASSERT_NE (field, nullptr);

        // A control's value occupies two bytes of the patch, at its field's offset and the one
        // after; every other byte must stay the same.
        for (size_t i = 0; i < patchAfter.size(); ++i)
            if ((int) i != field->offset && (int) i != field->offset + 1)
                EXPECT_EQ (patchAfter[i], patchBefore[i]) << c.id << " moved byte " << i;
    }

    // The two controls a patch does not hold reach the synthesizer but leave its patch alone.
    const auto patchBefore = synthesizer.getPatch (0);
    setParameterValue (engine, "master_tune", 12.0f);
    setParameterValue (engine, "main_volume", 34.0f);
    tick();
    // Both values arrive as sent, 12 and 34.
    EXPECT_EQ (synthesizer.getMasterTune(), 12);
    EXPECT_EQ (synthesizer.getMainVolume(), 34);
    EXPECT_EQ (synthesizer.getPatch (0), patchBefore);
}

TEST_F (SimulatedSynthesizer, SelectingAPresetMovesTheSynthesizerAndThePanelFollows)
{
    using Select = std::function<void (QuorvelAudioProcessor&)>;
    // presetIndex is bank × 100 + program, so bank 2, program 17 gives 217. The label shows the
    // bank as a letter from A to D followed by the two-digit program.
    struct Case { const char* how; Select select; Messages sent; int presetIndex; const char* label; };

    // The cases run in order on one engine and build on each other. The bank change keeps program
    // 42 from the case before, and stepping down goes from B-42 to B-41. Re-selecting the current
    // preset still sends its messages, and stepping below A-00 wraps to D-99.
    const Case cases[] {
        { "keypad",               [] (QuorvelAudioProcessor& e) { e.selectPreset (2, 17); },
          presetMessages (2, 17, 0x59, 0x01), 217, "C-17" },
        { "host changes program", [] (QuorvelAudioProcessor& e) { setParameterValue (e, "preset_program", 42.0f); },
          presetMessages (2, 42, 0x72, 0x01), 242, "C-42" },
        { "host changes bank",    [] (QuorvelAudioProcessor& e) { setParameterValue (e, "preset_bank", 1.0f); },
          presetMessages (1, 42, 0x0e, 0x01), 142, "B-42" },
        { "step down",            [] (QuorvelAudioProcessor& e) { e.stepProgram (-1); },
          presetMessages (1, 41, 0x0d, 0x01), 141, "B-41" },
        { "same preset again",    [] (QuorvelAudioProcessor& e) { e.selectPreset (1, 41); },
          presetMessages (1, 41, 0x0d, 0x01), 141, "B-41" },
        { "wrap from A-00 down",  [] (QuorvelAudioProcessor& e) { e.selectPreset (0, 0); e.stepProgram (-1); },
          concatenated (presetMessages (0, 0, 0x00, 0x00), presetMessages (3, 99, 0x0f, 0x03)), 399, "D-99" },
    };

    chooseSynthesizerPort();

    for (const auto& c : cases)
    {
        c.select (engine);
        EXPECT_EQ (takeHostMidi (engine), c.sent) << c.how;

        tick();
        EXPECT_EQ (synthesizer.getCurrentPresetIndex(), c.presetIndex) << c.how;
        // Every request so far gets a reply, so waiting for as many replies as requests received
        // covers the reload this case caused.
        receiveReplies (synthesizer.getNumRequestsReceived());
        expectPanelShowsSynthesizerPatch (c.presetIndex);
        EXPECT_EQ (engine.getPresetDisplayText(), c.label) << c.how;

        EXPECT_TRUE (takeHostMidi (engine).empty()) << c.how << ": the loaded patch is not echoed";
    }
}

TEST_F (SimulatedSynthesizer, ASavedStateRestoresAndThenTakesTheSynthesizersPatch)
{
    juce::MemoryBlock saved;
    std::vector<float> savedValues;

    {
        // This first engine lives in its own scope and saves a state with a port, preset D-03,
        // every CC parameter at 33, the two controls outside the patch, a sequencer step and
        // channel 1.
        QuorvelAudioProcessor first { ports };
        first.setMidiOutput (synthesizer.getOutputIdentifier());
        first.selectPreset (3, 3);

        for (const auto& row : ccParameterTable)
            setParameterValue (first, row.parameterId, 33.0f);

        setParameterValue (first, "master_tune", 70.0f);
        setParameterValue (first, "main_volume", 90.0f);
        setParameterValue (first, "seq_step_5", 77.0f);
        first.setMidiChannel (1);
        first.getStateInformation (saved);
        savedValues = allParameterValues (first);
    }

    // The counts are taken before the restore, so only messages the restore causes are checked.
    const auto receivedBefore = receivedCount();
    const auto repliesBefore = synthesizer.getNumRepliesSent();

    QuorvelAudioProcessor restored { ports };
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    // The restore first puts back every saved value, including the 33s, before any reply arrives.
    EXPECT_EQ (allParameterValues (restored), savedValues);
    EXPECT_EQ (restored.midiChannel.load(), 1);
    EXPECT_EQ (restored.getMidiOutputIdentifier(), synthesizer.getOutputIdentifier());
    // The restored port identifier matches, and a dump request for the saved preset goes to host
    // MIDI at once.
    EXPECT_EQ (takeHostMidi (restored), Messages { patchDumpRequestBytes (0x2f, 0x02) });

    restored.timerCallback();
    const auto received = synthesizer.getReceivedMessages();
    ASSERT_EQ ((int) received.size(), receivedBefore + 1);
    EXPECT_EQ (bytesOf (received.back()), patchDumpRequestBytes (0x2f, 0x02));

    ASSERT_TRUE (synthesizer.waitForRepliesDelivered (repliesBefore + 1, replyTimeoutMilliseconds));
    // Applying the reply replaces the patch controls with the values of preset 303, which is D-03.
    // The saved master tune, main volume and sequencer step, which the patch does not hold, keep
    // their values.
    restored.timerCallback();

    for (const auto& [id, value] : synthesizer.getControlValues (303))
        EXPECT_EQ (parameterValue (restored, id), (float) value) << id;

    EXPECT_EQ (parameterValue (restored, "master_tune"), 70.0f);
    EXPECT_EQ (parameterValue (restored, "main_volume"), 90.0f);
    EXPECT_EQ (parameterValue (restored, "seq_step_5"), 77.0f);
    EXPECT_EQ (restored.getPresetDisplayText(), "D-03");
    EXPECT_TRUE (takeHostMidi (restored).empty());
}

TEST (SimulatedSynthesizerUnavailable, LeavesHostMidiOnlyAndKeepsTheChoice)
{
    // The two ways the port can be unavailable: it fails to open, or its device is gone.
    struct Case { const char* what; bool failsToOpen; bool unplugged; };
    const Case cases[] {
        { "port in use by another program", true, false },
        { "unplugged",                      false, true },
    };

    for (const auto& c : cases)
    {
        VirtualMidiPortSystem ports;
        SimulatedPro800::Setup setup;
        setup.outputFailsToOpen = c.failsToOpen;
        SimulatedPro800 synthesizer { ports, setup };

        if (c.unplugged)
            synthesizer.unplug();

        QuorvelAudioProcessor engine { ports };
        // setMidiOutput reports failure, and the engine falls back to host MIDI only without
        // sending any request.
        EXPECT_FALSE (engine.setMidiOutput (synthesizer.getOutputIdentifier())) << c.what;
        EXPECT_EQ (engine.getMidiOutputName(), "Host MIDI only") << c.what;
        EXPECT_TRUE (takeHostMidi (engine).empty()) << c.what;

        juce::MemoryBlock saved;
        engine.getStateInformation (saved);
        // The block is an 8-byte header, the text and a terminating zero, so the text starts at
        // byte 8 and is size − 9 bytes long. The choice of port is saved even though the port
        // never opened.
        const auto savedText = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
        EXPECT_TRUE (savedText.contains ("midiOutput=\"sim-pro800-out\"")) << c.what;

        QuorvelAudioProcessor restored { ports };
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        // A restore keeps the identifier but, with the port still unavailable, stays host-only;
        // even after a tick no request reaches the synthesizer.
        EXPECT_EQ (restored.getMidiOutputIdentifier(), "sim-pro800-out") << c.what;
        EXPECT_EQ (restored.getMidiOutputName(), "Host MIDI only") << c.what;
        EXPECT_TRUE (takeHostMidi (restored).empty()) << c.what;
        restored.timerCallback();
        EXPECT_EQ (synthesizer.getNumRequestsReceived(), 0) << c.what;
    }
}
