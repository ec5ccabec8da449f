#pragma once

#include "engine/MidiPorts.h"

#include <functional>
#include <memory>
#include <vector>

/** MIDI ports that exist only in the test process.

    Outputs record every message they are sent; inputs deliver messages to the callback they were opened with from a thread of
    their own, as a real input port's callback thread does. Ports can be listed, unlisted, and made to fail when opened.
    Everything here may be called from any thread.
*/
class VirtualMidiPortSystem : public MidiPortSystem
{
public:
    VirtualMidiPortSystem();
    ~VirtualMidiPortSystem() override;

    //==============================================================================
    /** Lists an output port; when failsToOpen is set, opening it gives nothing (as a port in use by another program does). */
    void addOutput (const juce::String& name, const juce::String& identifier, bool failsToOpen = false);
    void addInput (const juce::String& name, const juce::String& identifier, bool failsToOpen = false);

    /** Takes the port off the list, as unplugging its device does. A port already open stays open and keeps working. */
    void removeOutput (const juce::String& identifier);
    void removeInput (const juce::String& identifier);

    //==============================================================================
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;

    //==============================================================================
    /** Everything sent to ports opened with this identifier, in sending order, across all times it was opened. */
    std::vector<juce::MidiMessage> getSentMessages (const juce::String& identifier) const;
    void clearSentMessages (const juce::String& identifier);

    /** Waits until at least `count` messages have been sent to the output; false if that did not happen within the time. */
    bool waitForSentMessages (const juce::String& identifier, std::size_t count, int timeoutMilliseconds) const;

    /** Called on the sending thread for every message sent to the output, after it has been recorded. */
    void setSendObserver (const juce::String& identifier, std::function<void (const juce::MidiMessage&)> observer);

    bool isOutputOpen (const juce::String& identifier) const;
    int getNumTimesOutputOpened (const juce::String& identifier) const;

    //==============================================================================
    bool isInputOpen (const juce::String& identifier) const;
    bool isInputStarted (const juce::String& identifier) const;
    int getNumTimesInputOpened (const juce::String& identifier) const;

    /** Hands the message to the open, started input port, which delivers it from its own thread. False when there is none. */
    bool deliverToInput (const juce::String& identifier, const juce::MidiMessage& message);

    /** Has the open, started input port deliver the message from its own thread as it is closed, and the close wait for
        that delivery to end, as a platform port's close waits for a callback in progress. False when there is none. */
    bool deliverToInputAsItCloses (const juce::String& identifier, const juce::MidiMessage& message);

    /** Waits until the input port has delivered everything handed to it; false if that did not happen within the time. */
    bool waitUntilInputDelivered (const juce::String& identifier, int timeoutMilliseconds) const;

    //==============================================================================
    struct Core;

private:
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (VirtualMidiPortSystem)
};
