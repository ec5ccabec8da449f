#pragma once

#include "support/VirtualMidiPorts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

/** A PRO-800 on a pair of virtual ports, for end-to-end tests of the engine.

    It keeps 400 patches, follows bank select and program change on its receive channel, applies the control changes it
    receives to its current patch, and answers a patch-dump request with the packed patch of the requested preset from a
    thread of its own, a short while later, through its input port (the computer's MIDI input from the synthesizer).
    Its two port names pair the way a real device's do: they differ only by "MIDI Out" and "MIDI In".
*/
class SimulatedPro800
{
public:
    static constexpr int numPresets = 400;
    static constexpr int patchSize = 160;

    struct Setup
    {
        juce::String outputName = "PRO-800 MIDI Out";
        juce::String outputIdentifier = "sim-pro800-out";
        juce::String inputName = "PRO-800 MIDI In";
        juce::String inputIdentifier = "sim-pro800-in";
        bool outputFailsToOpen = false;
        int receiveChannel = 1;
        int replyDelayMilliseconds = 20;
    };

    SimulatedPro800 (VirtualMidiPortSystem& ports, Setup setup);
    explicit SimulatedPro800 (VirtualMidiPortSystem& ports);
    ~SimulatedPro800();

    /** The identifier of the port the engine sends to the synthesizer on. */
    const juce::String& getOutputIdentifier() const noexcept { return setup.outputIdentifier; }
    const juce::String& getOutputName() const noexcept       { return setup.outputName; }
    const juce::String& getInputIdentifier() const noexcept  { return setup.inputIdentifier; }

    /** Takes both ports off the lists and stops listening and answering, as pulling the USB cable does. */
    void unplug();

    //==============================================================================
    int getCurrentPresetIndex() const;
    std::vector<std::uint8_t> getPatch (int presetIndex) const;

    /** What a patch gives the 39 controls a dump carries, by parameter identifier, as the panel should show them (0..127). */
    std::map<juce::String, int> getControlValues (int presetIndex) const;

    /** The two controls a patch does not hold. */
    int getMasterTune() const;
    int getMainVolume() const;

    //==============================================================================
    /** Every message the synthesizer received, in order, whether it acted on it or not. */
    std::vector<juce::MidiMessage> getReceivedMessages() const;
    int getNumRequestsReceived() const;
    int getNumRepliesSent() const;

    /** Waits until this many replies in all have been handed to the input port and delivered; false if not within the time. */
    bool waitForRepliesDelivered (int count, int timeoutMilliseconds) const;

    /** Waits until every request received so far has been answered (or its answer dropped, with no input port open to take
        it) and the answers handed over have been delivered; false if not within the time. */
    bool waitUntilEveryRequestIsAnswered (int timeoutMilliseconds) const;

    /** The packed reply for a patch, as the synthesizer sends it. */
    static juce::MidiMessage makeReply (int presetIndex, const std::vector<std::uint8_t>& patch);

    struct State;

private:
    VirtualMidiPortSystem& ports;
    const Setup setup;
    std::shared_ptr<State> state;
    class ReplyThread;
    std::unique_ptr<ReplyThread> replyThread;

    JUCE_DECLARE_NON_COPYABLE (SimulatedPro800)
};
