/*
 * Keeps all port state in one Core, guarded by a single mutex, which the system and every port it
 * opens share through a shared_ptr, so a port left open keeps working after the lists change.
 * Outputs append to a record kept per identifier; inputs queue messages that their own thread
 * hands to the callback with the lock released. Sends, deliveries and closes end with a notify_all
 * on the core's condition variable, which the waiting queries re-check under the mutex.
 */
#include "support/VirtualMidiPorts.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace
{
// One entry in a port list: what the available-ports queries report, plus whether opening it
// should fail.
struct ListedPort
{
    juce::String name, identifier;
    bool failsToOpen = false;
};

class VirtualInputPort;

// Outlives any port, so sent keeps the messages from every time the identifier was opened, and
// openNow counts the ports open at once.
struct OutputRecord
{
    std::vector<juce::MidiMessage> sent;
    std::function<void (const juce::MidiMessage&)> observer;
    int timesOpened = 0;
    int openNow = 0;
};

// openPort is the port opened last under this identifier; undelivered counts messages queued or
// mid-delivery, and reaches zero only once each callback has returned or the closing port has
// discarded the rest.
struct InputRecord
{
    VirtualInputPort* openPort = nullptr;
    int timesOpened = 0;
    std::size_t undelivered = 0;
};

// Leaves the identifier's record alone, so ports already open and their history are untouched.
void removeListed (std::vector<ListedPort>& ports, const juce::String& identifier)
{
    ports.erase (std::remove_if (ports.begin(), ports.end(), [&] (const ListedPort& p) { return p.identifier == identifier; }),
                 ports.end());
}

juce::Array<juce::MidiDeviceInfo> toDeviceInfos (const std::vector<ListedPort>& ports)
{
    juce::Array<juce::MidiDeviceInfo> infos;

    for (const auto& p : ports)
        infos.add ({ p.name, p.identifier });

    return infos;
}

// The pointer is into the vector itself, so it is good only while the mutex is held and the list
// unchanged.
const ListedPort* findListed (const std::vector<ListedPort>& ports, const juce::String& identifier)
{
    for (const auto& p : ports)
        if (p.identifier == identifier)
            return &p;

    return nullptr;
}
} // namespace

struct VirtualMidiPortSystem::Core
{
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<ListedPort> outputs, inputs;
    std::map<juce::String, OutputRecord> outputRecords;
    std::map<juce::String, InputRecord> inputRecords;
};

namespace
{
using Core = VirtualMidiPortSystem::Core;

class VirtualOutputPort final : public MidiOutputPort
{
public:
    VirtualOutputPort (std::shared_ptr<Core> coreToUse, const ListedPort& port)
        : core (std::move (coreToUse)), name (port.name), identifier (port.identifier) {}

    // The record exists already, since openOutput created it with the increment this undoes.
    ~VirtualOutputPort() override
    {
        {
            const std::lock_guard<std::mutex> lock (core->mutex);
            --core->outputRecords[identifier].openNow;
        }

        core->changed.notify_all();
    }

    juce::String getName() const override { return name; }

    // The observer is copied under the lock but called after it is released, so it may call back
    // into the port system, for instance to deliver a reply to an input, without deadlocking on
    // the non-recursive mutex.
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        std::function<void (const juce::MidiMessage&)> observer;

        {
            const std::lock_guard<std::mutex> lock (core->mutex);
            auto& record = core->outputRecords[identifier];
            record.sent.push_back (message);
            observer = record.observer;
        }

        core->changed.notify_all();

        if (observer)
            observer (message);
    }

private:
    std::shared_ptr<Core> core;
    juce::String name, identifier;
};

/** Delivers from its own thread, as a platform input port does, and stops that thread when closed. */
class VirtualInputPort final : public MidiInputPort,
                               private juce::Thread
{
public:
    VirtualInputPort (std::shared_ptr<Core> coreToUse, const juce::String& identifierToUse, juce::MidiInputCallback& callbackToUse)
        : juce::Thread ("Virtual MIDI input"), core (std::move (coreToUse)), identifier (identifierToUse), callback (callbackToUse) {}

    ~VirtualInputPort() override
    {
        {
            // Stops naming this port as open unless a later open has already replaced it, and
            // takes the dropped queue off the undelivered count so waitUntilInputDelivered does
            // not wait for messages that will never arrive.
            std::unique_lock<std::mutex> lock (core->mutex);
            auto& record = core->inputRecords[identifier];

            if (record.openPort == this)
                record.openPort = nullptr;

            record.undelivered -= waiting.size();
            waiting.clear();

            // A message set by deliverToInputAsItCloses is queued after the drop, and the close
            // waits, releasing the mutex meanwhile, until the thread has handed it over and
            // finished any delivery in progress.
            if (messageAsItCloses.has_value())
            {
                enqueue (*messageAsItCloses);
                core->changed.wait (lock, [this] { return waiting.empty() && ! delivering; });
            }
        }

        // notify wakes run out of wait (-1) so it sees the exit flag; stopThread (-1) then waits
        // however long the last callback takes.
        signalThreadShouldExit();
        notify();
        stopThread (-1);
        core->changed.notify_all();
    }

    void start() override
    {
        {
            // started is set under the lock before the thread starts, so deliverToInput refuses
            // messages until then.
            const std::lock_guard<std::mutex> lock (core->mutex);
            started = true;
        }

        startThread();
    }

    /** Called with the core's mutex held. */
    bool isStarted() const noexcept { return started; }

    /** Called with the core's mutex held. */
    void deliverAsItCloses (const juce::MidiMessage& message) { messageAsItCloses = message; }

    /** Called with the core's mutex held. */
    void enqueue (const juce::MidiMessage& message)
    {
        // notify leaves the thread's event set even if run is not yet waiting, so the wait it next
        // enters returns at once and no message is missed.
        waiting.push_back (message);
        ++core->inputRecords[identifier].undelivered;
        notify();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::optional<juce::MidiMessage> next;

            {
                const std::lock_guard<std::mutex> lock (core->mutex);

                // One message at a time; delivering covers the gap between popping it and the
                // callback returning, which the closing wait needs because waiting is already
                // empty then.
                if (! waiting.empty())
                {
                    next = waiting.front();
                    waiting.pop_front();
                    delivering = true;
                }
            }

            if (! next.has_value())
            {
                wait (-1);
                continue;
            }

            // The callback runs with the mutex released, so it may use the port system; no
            // MidiInput is passed as the source.
            callback.handleIncomingMidiMessage (nullptr, *next);

            {
                // Only now is the message counted as delivered, so waitUntilInputDelivered returns
                // after the callback has finished.
                const std::lock_guard<std::mutex> lock (core->mutex);
                --core->inputRecords[identifier].undelivered;
                delivering = false;
            }

            core->changed.notify_all();
        }
    }

    std::shared_ptr<Core> core;
    juce::String identifier;
    juce::MidiInputCallback& callback;
    std::deque<juce::MidiMessage> waiting;
    std::optional<juce::MidiMessage> messageAsItCloses;
    bool started = false, delivering = false;
};
} // namespace

//==============================================================================
VirtualMidiPortSystem::VirtualMidiPortSystem() : core (std::make_shared<Core>()) {}
VirtualMidiPortSystem::~VirtualMidiPortSystem() = default;

void VirtualMidiPortSystem::addOutput (const juce::String& name, const juce::String& identifier, bool failsToOpen)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->outputs.push_back ({ name, identifier, failsToOpen });
}

void VirtualMidiPortSystem::addInput (const juce::String& name, const juce::String& identifier, bool failsToOpen)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->inputs.push_back ({ name, identifier, failsToOpen });
}

void VirtualMidiPortSystem::removeOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    removeListed (core->outputs, identifier);
}

void VirtualMidiPortSystem::removeInput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    removeListed (core->inputs, identifier);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPortSystem::getAvailableOutputs()
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return toDeviceInfos (core->outputs);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPortSystem::getAvailableInputs()
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return toDeviceInfos (core->inputs);
}

std::unique_ptr<MidiOutputPort> VirtualMidiPortSystem::openOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto* listed = findListed (core->outputs, identifier);

    // An empty identifier, an unlisted one, or one listed with failsToOpen gives a null port; each
    // success adds to both counters, so two ports open at once give openNow 2.
    if (identifier.isEmpty() || listed == nullptr || listed->failsToOpen)
        return {};

    auto& record = core->outputRecords[identifier];
    ++record.timesOpened;
    ++record.openNow;
    return std::make_unique<VirtualOutputPort> (core, *listed);
}

std::unique_ptr<MidiInputPort> VirtualMidiPortSystem::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto* listed = findListed (core->inputs, identifier);

    if (identifier.isEmpty() || listed == nullptr || listed->failsToOpen)
        return {};

    // The port is not started here: until its owner calls start, isInputStarted is false and
    // deliverToInput returns false. A later open of the same identifier takes over openPort.
    auto port = std::make_unique<VirtualInputPort> (core, identifier, callback);
    auto& record = core->inputRecords[identifier];
    ++record.timesOpened;
    record.openPort = port.get();
    return port;
}

//==============================================================================
std::vector<juce::MidiMessage> VirtualMidiPortSystem::getSentMessages (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto found = core->outputRecords.find (identifier);
    // A copy taken under the lock, so the caller can read it while sends go on.
    return found != core->outputRecords.end() ? found->second.sent : std::vector<juce::MidiMessage>();
}

void VirtualMidiPortSystem::clearSentMessages (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->outputRecords[identifier].sent.clear();
}

bool VirtualMidiPortSystem::waitForSentMessages (const juce::String& identifier, std::size_t count, int timeoutMilliseconds) const
{
    std::unique_lock<std::mutex> lock (core->mutex);
    // The count includes messages from earlier openings unless clearSentMessages was called: with
    // 3 already recorded, a count of 3 returns true at once.
    return core->changed.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds), [&]
    {
        const auto found = core->outputRecords.find (identifier);
        return found != core->outputRecords.end() && found->second.sent.size() >= count;
    });
}

void VirtualMidiPortSystem::setSendObserver (const juce::String& identifier, std::function<void (const juce::MidiMessage&)> observer)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    // May be set before the output is first opened, since this creates the record the port will
    // use.
    core->outputRecords[identifier].observer = std::move (observer);
}

bool VirtualMidiPortSystem::isOutputOpen (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto found = core->outputRecords.find (identifier);
    // True while at least one port for this identifier is open, even after it has been taken off
    // the list.
    return found != core->outputRecords.end() && found->second.openNow > 0;
}

int VirtualMidiPortSystem::getNumTimesOutputOpened (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto found = core->outputRecords.find (identifier);
    return found != core->outputRecords.end() ? found->second.timesOpened : 0;
}

//==============================================================================
bool VirtualMidiPortSystem::isInputOpen (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto found = core->inputRecords.find (identifier);
    return found != core->inputRecords.end() && found->second.openPort != nullptr;
}

namespace
{
/** The open, started input port with this identifier, or nullptr. Called with the core's mutex held. */
VirtualInputPort* findStartedInput (const Core& core, const juce::String& identifier)
{
    const auto found = core.inputRecords.find (identifier);
    auto* port = found != core.inputRecords.end() ? found->second.openPort : nullptr;
    return port != nullptr && port->isStarted() ? port : nullptr;
}
} // namespace

bool VirtualMidiPortSystem::isInputStarted (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return findStartedInput (*core, identifier) != nullptr;
}

int VirtualMidiPortSystem::getNumTimesInputOpened (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    const auto found = core->inputRecords.find (identifier);
    return found != core->inputRecords.end() ? found->second.timesOpened : 0;
}

bool VirtualMidiPortSystem::deliverToInput (const juce::String& identifier, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    auto* port = findStartedInput (*core, identifier);

    if (port != nullptr)
        port->enqueue (message);

    return port != nullptr;
}

bool VirtualMidiPortSystem::deliverToInputAsItCloses (const juce::String& identifier, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    auto* port = findStartedInput (*core, identifier);

    // Only one such message is kept; a second call before the close replaces the first.
    if (port != nullptr)
        port->deliverAsItCloses (message);

    return port != nullptr;
}

bool VirtualMidiPortSystem::waitUntilInputDelivered (const juce::String& identifier, int timeoutMilliseconds) const
{
    std::unique_lock<std::mutex> lock (core->mutex);
    return core->changed.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds), [&]
    {
        const auto found = core->inputRecords.find (identifier);
        // An identifier never opened counts as delivered, so this returns true at once.
        return found == core->inputRecords.end() || found->second.undelivered == 0;
    });
}
