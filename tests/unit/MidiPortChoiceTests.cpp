/*
 * Tests how the engine picks, opens and pairs a hardware MIDI port when given an output
 * identifier. Each test starts from a fixture whose virtual port system lists outputs and inputs.
 * The engine is handed that system and asked to choose an output with setMidiOutput. The tests
 * then check four things: which output and input the port system reports open, the name and
 * identifier the engine reports, what it queued for the host (read with takeHostMidi), and what a
 * timer tick sent to the port. Opening an output queues a patch dump request, and choosing again
 * first closes the ports held before.
 */
#include "support/EngineMidiCapture.h"
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

namespace
{
using Messages = std::vector<MidiBytes>;

// Each test gets a fresh port system and an engine built on it. The pairs differ in how an input
// is found for each output: by case-insensitive name, by the normalised name, or not at all.
class MidiPortChoice : public testing::Test
{
protected:
    MidiPortChoice()
    {
        ports.addOutput ("Keyboard MIDI Out", "kbd-out");
        ports.addOutput ("PRO 800", "pro-out");
        // The true flag marks this output as one that will not open, so choosing busy-out returns
        // false.
        ports.addOutput ("Busy Interface MIDI Out", "busy-out", true);
        // Lonely Out is listed with no input of any name.
        ports.addOutput ("Lonely Out", "lonely-out");
        ports.addOutput ("Broken Pair MIDI Out", "broken-out");

        ports.addInput ("Keyboard MIDI In", "kbd-in");
        // Only the case differs from the "PRO 800" output, which is enough for the first pairing
        // pass.
        ports.addInput ("pro 800", "pro-in");
        ports.addInput ("Busy Interface MIDI In", "busy-in");
        ports.addInput ("Broken Pair MIDI In", "broken-in", true);
    }

    /** What the engine has queued, as the host's next block receives it. */
    Messages queued() { return takeHostMidi (engine); }

    // Declared before engine so it is built first and outlives the engine, which is constructed
    // from it.
    VirtualMidiPortSystem ports;
    QuorvelAudioProcessor engine { ports };
};
} // namespace

TEST_F (MidiPortChoice, ListsThePortSystemsOutputsInOrder)
{
    const auto outputs = engine.getAvailableMidiOutputs();
    ASSERT_EQ (outputs.size(), 5);
    EXPECT_EQ (outputs[0].identifier, "kbd-out");
    EXPECT_EQ (outputs[1].name, "PRO 800");
    EXPECT_EQ (outputs[4].identifier, "broken-out");
}

TEST_F (MidiPortChoice, OpeningAPortOpensItsInputAndRequestsTheCurrentPatch)
{
    // The preset change queues messages for both the host and the device. queued() discards the
    // host copies and the tick drops the device copies, since no port is open. That leaves only
    // the request made by opening the port to be checked.
    engine.selectPreset (1, 5);
    queued();
    engine.timerCallback();   // no port yet: the tick drops the device copies

    EXPECT_TRUE (engine.setMidiOutput ("pro-out"));

    EXPECT_TRUE (ports.isOutputOpen ("pro-out"));
    EXPECT_TRUE (ports.isInputOpen ("pro-in"));
    EXPECT_TRUE (ports.isInputStarted ("pro-in"));
    EXPECT_EQ (engine.getMidiOutputName(), "PRO 800");
    EXPECT_EQ (engine.getMidiOutputIdentifier(), "pro-out");
    EXPECT_EQ (queued(), Messages { patchDumpRequestBytes (0x69, 0x00) });

    // The next tick delivers the same request to the newly opened port.
    engine.timerCallback();
    ASSERT_EQ (ports.getSentMessages ("pro-out").size(), 1u);
    EXPECT_EQ (bytesOf (ports.getSentMessages ("pro-out")[0]), patchDumpRequestBytes (0x69, 0x00));
}

TEST_F (MidiPortChoice, EachResultLeavesOneOfThreeStates)
{
    struct Case
    {
        const char* identifier;
        bool result;
        const char* name;
        const char* openInput;     // nullptr: none open
        bool requests;
    };

    // Columns: identifier passed in, expected return value, name reported afterwards, input
    // expected open (or none), and whether a patch dump request is queued for the host.
    const Case cases[] {
        { "",            true,  "Host MIDI only", nullptr,    false },
        { "kbd-out",     true,  "Keyboard MIDI Out", "kbd-in", true },   // paired by the normalised name
        { "lonely-out",  true,  "Lonely Out",     nullptr,    true },    // no input of its own: asked all the same
        { "broken-out",  true,  "Broken Pair MIDI Out", nullptr, true }, // its input does not open
        { "busy-out",    false, "Host MIDI only", nullptr,    false },   // in use by another program
        { "missing-out", false, "Host MIDI only", nullptr,    false },   // not listed
    };

    for (const auto& c : cases)
    {
        // Each case copies the fixture's listing into a port system of its own, so ports opened by
        // one case cannot affect the next. The busy and broken flags are set again by identifier.
        VirtualMidiPortSystem freshPorts;
        for (const auto& info : ports.getAvailableOutputs())
            freshPorts.addOutput (info.name, info.identifier, info.identifier == "busy-out");
        for (const auto& info : ports.getAvailableInputs())
            freshPorts.addInput (info.name, info.identifier, info.identifier == "broken-in");

        QuorvelAudioProcessor processor { freshPorts };

        EXPECT_EQ (processor.setMidiOutput (c.identifier), c.result) << c.identifier;
        EXPECT_EQ (processor.getMidiOutputName(), c.name) << c.identifier;
        // The identifier is stored even when opening fails, so the same choice can be tried again
        // later.
        EXPECT_EQ (processor.getMidiOutputIdentifier(), c.identifier) << "kept even when the port did not open";
        // Only cases that open an output queue a request. That includes lonely-out and broken-out,
        // where no input opened. Host-only and failed choices queue nothing.
        EXPECT_EQ (takeHostMidi (processor), c.requests ? Messages { patchDumpRequestBytes (0x00, 0x00) } : Messages {}) << c.identifier;

        // At most one input may be open: the one named in the case, or none at all.
        for (const auto& info : freshPorts.getAvailableInputs())
            EXPECT_EQ (freshPorts.isInputOpen (info.identifier), c.openInput != nullptr && info.identifier == c.openInput)
                << c.identifier << " / " << info.identifier;
    }
}

TEST_F (MidiPortChoice, ChoosingAgainClosesBothPortsFirst)
{
    // Choosing the same port twice opens both the output and its input twice, which shows the
    // first pair was closed before reopening. Each choice queues its own request.
    EXPECT_TRUE (engine.setMidiOutput ("pro-out"));
    EXPECT_TRUE (engine.setMidiOutput ("pro-out"));

    EXPECT_EQ (ports.getNumTimesOutputOpened ("pro-out"), 2);
    EXPECT_EQ (ports.getNumTimesInputOpened ("pro-in"), 2);
    EXPECT_TRUE (ports.isOutputOpen ("pro-out"));
    EXPECT_EQ (queued(), (Messages { patchDumpRequestBytes (0x00, 0x00), patchDumpRequestBytes (0x00, 0x00) }));

    EXPECT_TRUE (engine.setMidiOutput ("kbd-out"));
    EXPECT_FALSE (ports.isOutputOpen ("pro-out"));
    EXPECT_FALSE (ports.isInputOpen ("pro-in"));
    EXPECT_TRUE (ports.isInputOpen ("kbd-in"));

    // A choice that fails still closes the pair held before, leaving nothing open.
    EXPECT_FALSE (engine.setMidiOutput ("busy-out"));
    EXPECT_FALSE (ports.isOutputOpen ("kbd-out"));
    EXPECT_FALSE (ports.isInputOpen ("kbd-in"));

    EXPECT_TRUE (engine.setMidiOutput ({}));
    EXPECT_EQ (engine.getMidiOutputIdentifier(), juce::String());
}

TEST_F (MidiPortChoice, APortThatDisappearsStaysInUseUntilChosenAgain)
{
    EXPECT_TRUE (engine.setMidiOutput ("pro-out"));
    ports.removeOutput ("pro-out");
    ports.removeInput ("pro-in");

    // The engine keeps the port it opened after the port leaves the listing, so the name is
    // unchanged until a new choice is made.
    EXPECT_EQ (engine.getMidiOutputName(), "PRO 800");

    // Reopening fails because the output is no longer listed. The engine falls back to host-only,
    // yet it keeps the identifier.
    EXPECT_FALSE (engine.setMidiOutput ("pro-out"));
    EXPECT_EQ (engine.getMidiOutputName(), "Host MIDI only");
    EXPECT_EQ (engine.getMidiOutputIdentifier(), "pro-out");
    EXPECT_FALSE (ports.isOutputOpen ("pro-out"));
    EXPECT_FALSE (ports.isInputOpen ("pro-in"));

    // Plugged in again: the stored choice opens once more.
    ports.addOutput ("PRO 800", "pro-out");
    ports.addInput ("pro 800", "pro-in");
    // Passing the stored identifier back reopens the port once it is listed again.
    EXPECT_TRUE (engine.setMidiOutput (engine.getMidiOutputIdentifier()));
    EXPECT_TRUE (ports.isInputOpen ("pro-in"));
}

// The inputs are listed in this order: a normalised-name match, a case-insensitive name match,
// then an identifier match with the output.
TEST_F (MidiPortChoice, FirstPassTakesTheFirstListedMatchWhateverItsKind)
{
    VirtualMidiPortSystem orderedPorts;
    orderedPorts.addOutput ("PRO 800", "shared-id");
    orderedPorts.addInput ("PRO 800 MIDI In", "normalised-match");
    orderedPorts.addInput ("pro 800", "name-match");
    orderedPorts.addInput ("Something", "shared-id");

    QuorvelAudioProcessor processor { orderedPorts };
    EXPECT_TRUE (processor.setMidiOutput ("shared-id"));

    // The first pass accepts either a name match or an identifier match and stops at whichever is
    // listed first. So name-match wins over shared-id, and the normalised match is never reached.
    EXPECT_TRUE (orderedPorts.isInputOpen ("name-match"));
    EXPECT_FALSE (orderedPorts.isInputOpen ("normalised-match"));
    EXPECT_FALSE (orderedPorts.isInputOpen ("shared-id"));
}

TEST_F (MidiPortChoice, TheChannelReachesEveryMessageBuiltAfterIt)
{
    EXPECT_TRUE (engine.setMidiOutput ("pro-out"));
    // Discards the request queued by opening the port.
    queued();

    engine.setMidiChannel (16);
    setParameterValue (engine, "osca_freq", 100.0f);
    engine.selectPreset (0, 3);

    // Every status byte has low nibble 0xf, which MIDI uses for channel 16. This covers the
    // controller from the parameter change, the program change and the dump request, all built
    // after the channel was set.
    EXPECT_EQ (queued(), (Messages { { 0xbf, 0x08, 0x64 }, { 0xbf, 0x20, 0x00 }, { 0xcf, 0x03 }, patchDumpRequestBytes (0x03, 0x00) }));
}
