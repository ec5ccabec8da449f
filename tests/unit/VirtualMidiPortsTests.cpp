/*
 * Tests the in-memory MIDI port system used in place of real devices. Ports are declared by name
 * and identifier, and a port declared busy or unlisted refuses to open. Outputs record every
 * message sent through them, keyed by identifier. Inputs hand messages to their callback on a
 * separate thread, and only between start() and closing.
 */
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
// Stores each controller value and the thread it came from under a mutex, because the port calls
// it off the test thread while the test reads the vectors.
struct RecordingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        received.push_back (message.getControllerValue());
        threads.push_back (std::this_thread::get_id());
    }

    std::mutex mutex;
    std::vector<int> received;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST (VirtualMidiPorts, ListsOpensAndRefusesAsTheyWereSetUp)
{
    VirtualMidiPortSystem ports;
    ports.addOutput ("Synth Out", "out-a");
    // The third argument marks the port as busy, so opening it returns nullptr even though it is
    // listed.
    ports.addOutput ("Busy Out", "out-busy", true);
    ports.addInput ("Synth In", "in-a");

    const auto outputs = ports.getAvailableOutputs();
    ASSERT_EQ (outputs.size(), 2);
    EXPECT_EQ (outputs[0].name, "Synth Out");
    EXPECT_EQ (outputs[1].identifier, "out-busy");

    EXPECT_EQ (ports.openOutput ("out-busy"), nullptr);
    EXPECT_EQ (ports.openOutput ("not-listed"), nullptr);
    EXPECT_EQ (ports.openOutput (""), nullptr);

    auto output = ports.openOutput ("out-a");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getName(), "Synth Out");
    output->sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, 3));

    // An unplugged port leaves the list, but the open one keeps recording until it is closed.
    ports.removeOutput ("out-a");
    EXPECT_EQ (ports.getAvailableOutputs().size(), 1);
    EXPECT_EQ (ports.openOutput ("out-a"), nullptr);
    output->sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, 4));
    // The message sent after removal is recorded too, so both values reach the log.
    EXPECT_EQ (ports.getSentMessages ("out-a").size(), 2u);
    EXPECT_TRUE (ports.isOutputOpen ("out-a"));

    output.reset();
    EXPECT_FALSE (ports.isOutputOpen ("out-a"));
    // The refused reopen after removal does not add to the open count.
    EXPECT_EQ (ports.getNumTimesOutputOpened ("out-a"), 1);
}

TEST (VirtualMidiPorts, InputDeliversInOrderFromItsOwnThreadOnlyWhileStartedAndOpen)
{
    VirtualMidiPortSystem ports;
    ports.addInput ("Synth In", "in-a");
    RecordingCallback callback;

    auto input = ports.openInput ("in-a", callback);
    ASSERT_NE (input, nullptr);
    // The port is open but not started, so delivery is refused.
    EXPECT_FALSE (ports.deliverToInput ("in-a", juce::MidiMessage::controllerEvent (1, 1, 0)));

    input->start();
    for (int value = 1; value <= 20; ++value)
        EXPECT_TRUE (ports.deliverToInput ("in-a", juce::MidiMessage::controllerEvent (1, 1, value)));

    // Delivery is asynchronous, so the test waits before reading the callback's vectors.
    ASSERT_TRUE (ports.waitUntilInputDelivered ("in-a", 10000));

    {
        const std::lock_guard<std::mutex> lock (callback.mutex);
        ASSERT_EQ (callback.received.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (callback.received[(size_t) i], i + 1);

        for (const auto& id : callback.threads)
            EXPECT_NE (id, std::this_thread::get_id());
    }

    input.reset();
    EXPECT_FALSE (ports.isInputOpen ("in-a"));
    // Once the port is closed, delivery fails again even though the port is still listed.
    EXPECT_FALSE (ports.deliverToInput ("in-a", juce::MidiMessage::controllerEvent (1, 1, 99)));
}
