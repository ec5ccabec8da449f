#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI output port. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** The port's name as the platform reported it when the port was opened. */
    virtual juce::String getName() const = 0;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/** An open MIDI input port; it delivers to the callback it was opened with once started. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual void start() = 0;
};

/** Lists and opens the computer's MIDI ports. The engine reaches ports only through this, so tests can plug in virtual ones. */
class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;

    /** Empty when the identifier is empty, not listed, or the port cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    /** Empty when the identifier is empty, not listed, or the port cannot be opened. */
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

    /** The platform's ports, through juce::MidiOutput and juce::MidiInput. */
    static MidiPortSystem& getPlatformPorts();
};
