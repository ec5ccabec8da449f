/*
 * Implements the port interfaces over juce::MidiOutput and juce::MidiInput. Each wrapper owns the
 * opened JUCE device and forwards calls to it, and the port system opens devices by identifier and
 * wraps them. getPlatformPorts hands out one shared instance.
 */
#include "engine/MidiPorts.h"

namespace
{
class PlatformMidiOutputPort final : public MidiOutputPort
{
public:
    // Takes ownership, so the device closes when the wrapper is destroyed. The device must not be
    // null, since every call dereferences it.
    explicit PlatformMidiOutputPort (std::unique_ptr<juce::MidiOutput> outputToUse)
        : output (std::move (outputToUse)) {}

    juce::String getName() const override                           { return output->getName(); }
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class PlatformMidiInputPort final : public MidiInputPort
{
public:
    explicit PlatformMidiInputPort (std::unique_ptr<juce::MidiInput> inputToUse)
        : input (std::move (inputToUse)) {}

    void start() override { input->start(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class PlatformMidiPortSystem final : public MidiPortSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override  { return juce::MidiInput::getAvailableDevices(); }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        // An empty identifier returns empty without asking the platform.
        if (identifier.isEmpty())
            return {};

        // openDevice gives a null pointer when it fails, which falls through to the empty result.
        if (auto output = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<PlatformMidiOutputPort> (std::move (output));

        return {};
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        if (identifier.isEmpty())
            return {};

        if (auto input = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<PlatformMidiInputPort> (std::move (input));

        return {};
    }
};
} // namespace

MidiPortSystem& MidiPortSystem::getPlatformPorts()
{
    // A function-local static: it is built on the first call and shared by every later caller.
    static PlatformMidiPortSystem platformPorts;
    return platformPorts;
}
