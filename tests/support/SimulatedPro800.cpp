/*
 * Simulates a synthesizer on virtual MIDI ports for tests. An observer on the output hands each
 * sent message to a shared State, which logs it, applies bank, program and control changes to
 * per-preset patches, and queues a sysex reply for each valid dump request. A reply thread
 * delivers queued replies to the input once their delay has passed. All of State is guarded by its
 * mutex, and its condition variable wakes the thread and the waiting getters whenever something
 * changes.
 */
#include "support/SimulatedPro800.h"

#include "engine/CcParameterTable.h"

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace
{
// A word takes two bytes, low first; a flag and the keyboard setting take one byte; a bit shares
// its byte with other fields.
enum class Storage { word, flag, bit, keyboard };

/** Where the synthesizer keeps each control of a patch. */
struct PatchField
{
    const char* parameterId;
    int offset;
    Storage storage;
    int bit = 0;
};

// The three LFO destinations are bits 0, 1 and 2 of byte 66, so storing one of them keeps the
// other two.
const PatchField patchFields[] {
    { "osca_freq", 5, Storage::word },        { "osca_volume", 7, Storage::word },      { "osca_pw", 9, Storage::word },
    { "oscb_freq", 11, Storage::word },       { "oscb_volume", 13, Storage::word },     { "oscb_pw", 15, Storage::word },
    { "oscb_fine", 17, Storage::word },       { "vcf_freq", 19, Storage::word },        { "vcf_reso", 21, Storage::word },
    { "vcf_env_amount", 23, Storage::word },  { "vcf_release", 25, Storage::word },     { "vcf_sustain", 27, Storage::word },
    { "vcf_decay", 29, Storage::word },       { "vcf_attack", 31, Storage::word },      { "vca_release", 33, Storage::word },
    { "vca_sustain", 35, Storage::word },     { "vca_decay", 37, Storage::word },       { "vca_attack", 39, Storage::word },
    { "pmod_filter_env", 41, Storage::word }, { "pmod_oscb", 43, Storage::word },       { "lfo_freq", 45, Storage::word },
    { "lfo_amount", 47, Storage::word },      { "glide", 49, Storage::word },
    { "osca_saw", 55, Storage::flag },        { "osca_tri", 56, Storage::flag },        { "osca_square", 57, Storage::flag },
    { "oscb_saw", 58, Storage::flag },        { "oscb_tri", 59, Storage::flag },        { "oscb_square", 60, Storage::flag },
    { "oscb_sync", 61, Storage::flag },       { "pmod_freq_a", 62, Storage::flag },     { "pmod_vcf", 63, Storage::flag },
    { "lfo_shape", 64, Storage::bit, 0 },     { "lfo_dest_freq", 66, Storage::bit, 0 }, { "lfo_dest_filter", 66, Storage::bit, 1 },
    { "lfo_dest_pwm", 66, Storage::bit, 2 },  { "vcf_keyboard", 67, Storage::keyboard }, { "unison", 71, Storage::flag },
    { "noise", 142, Storage::word },
};

// Finds the field through the parameter id that the CC table gives this controller number; a
// number with no row, or a row whose parameter has no field here, gives null and the change is
// ignored.
const PatchField* findPatchField (int ccNumber)
{
    for (const auto& row : ccParameterTable)
        if (row.ccNumber == ccNumber)
            for (const auto& field : patchFields)
                if (juce::String (field.parameterId) == row.parameterId)
                    return &field;

    return nullptr;
}

void storeControlChange (std::vector<std::uint8_t>& patch, const PatchField& field, int value)
{
    auto& byte = patch[(size_t) field.offset];

    switch (field.storage)
    {
        case Storage::word:
        {
            // Maps 0..127 onto 0..65535: for 64, 64 * 65535 / 127 rounds to 33026, stored as low
            // byte 2 and high byte 129; 127 gives 0xffff.
            const auto word = juce::roundToInt (value * 65535.0 / 127.0);
            byte = static_cast<std::uint8_t> (word & 0xff);
            patch[(size_t) field.offset + 1] = static_cast<std::uint8_t> (word >> 8);
            break;
        }
        case Storage::flag:     byte = value >= 64 ? 1 : 0; break;
        // Values from 64 up set the field's bit and lower ones clear it, and the byte's other bits
        // stay as they were.
        case Storage::bit:      byte = static_cast<std::uint8_t> (value >= 64 ? (byte | (1 << field.bit)) : (byte & ~(1 << field.bit))); break;
        case Storage::keyboard: byte = static_cast<std::uint8_t> (value < 43 ? 0 : (value < 85 ? 1 : 2)); break;
    }
}

int shownControlValue (const std::vector<std::uint8_t>& patch, const PatchField& field)
{
    const auto byte = patch[(size_t) field.offset];

    switch (field.storage)
    {
        // Scales the word back to 0..127, so a stored controller value round-trips: 33026 * 127 /
        // 65535 rounds to 64 again.
        case Storage::word:     return juce::roundToInt ((byte | (patch[(size_t) field.offset + 1] << 8)) * 127.0 / 65535.0);
        case Storage::flag:     return byte != 0 ? 127 : 0;
        case Storage::bit:      return (byte >> field.bit) & 1 ? 127 : 0;
        case Storage::keyboard: return byte == 0 ? 0 : (byte == 1 ? 64 : 127);
    }

    return 0;
}

/** Every preset starts with its own sound, and with noise in the bytes the panel does not show. */
std::vector<std::uint8_t> initialPatch (int presetIndex)
{
    juce::Random random (presetIndex * 7919 + 17);
    std::vector<std::uint8_t> patch ((size_t) SimulatedPro800::patchSize);

    for (auto& byte : patch)
        byte = static_cast<std::uint8_t> (random.nextInt (256));

    // Bit fields are left out, so they show whatever bits the random fill put in their bytes.
    for (const auto& field : patchFields)
        if (field.storage != Storage::bit)
            storeControlChange (patch, field, random.nextInt (128));

    return patch;
}

constexpr std::uint8_t sysexHeader[] { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00 };
} // namespace

//==============================================================================
struct SimulatedPro800::State
{
    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    std::vector<std::vector<std::uint8_t>> patches;
    int selectedBank = 0;
    int currentPreset = 0;
    int masterTune = 64;
    int mainVolume = 100;
    std::vector<juce::MidiMessage> received;
    // Counts well-formed dump requests, including those whose preset index is out of range and get
    // no reply.
    int requests = 0;
    int repliesSent = 0;
    bool unplugged = false;
    bool stopping = false;

    struct PendingReply
    {
        std::chrono::steady_clock::time_point due;
        juce::MidiMessage message;
    };

    std::deque<PendingReply> replies;

    void receive (const juce::MidiMessage& message, int receiveChannel, std::chrono::milliseconds replyDelay)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (unplugged)
                return;

            received.push_back (message);

            // Sysex is handled whatever its channel; channel messages only on the receive channel
            // the setup gives.
            if (message.isSysEx())
                receiveSysex (message, replyDelay);
            else if (message.getChannel() == receiveChannel)
                receiveChannelMessage (message);
        }

        changed.notify_all();
    }

    void receiveChannelMessage (const juce::MidiMessage& message)
    {
        if (message.isProgramChange())
        {
            // Presets are numbered 100 per bank: bank 2 with program 5 selects preset 205, and
            // programs above 99 count as 99.
            currentPreset = selectedBank * 100 + juce::jmin (99, message.getProgramChangeNumber());
            return;
        }

        if (! message.isController())
            return;

        const auto number = message.getControllerNumber();
        const auto value = message.getControllerValue();

        // Controller 32 sets the bank for later program changes, capped at 3; 3 and 7 set tune and
        // volume kept apart from the patches; any other number goes to the current preset's field,
        // if there is one.
        if (number == 32)
            selectedBank = juce::jmin (3, value);
        else if (number == 3)
            masterTune = value;
        else if (number == 7)
            mainVolume = value;
        else if (const auto* field = findPatchField (number))
            storeControlChange (patches[(size_t) currentPreset], *field, value);
    }

    void receiveSysex (const juce::MidiMessage& message, std::chrono::milliseconds replyDelay)
    {
        const auto* data = message.getRawData();

        // A request is exactly 12 bytes: the header, a 0x77 byte, two index bytes and the end
        // byte, as patchDumpRequestBytes builds it.
        if (message.getRawDataSize() != 12 || std::memcmp (data, sysexHeader, sizeof (sysexHeader)) != 0 || data[8] != 0x77)
            return;

        ++requests;
        // Two 7-bit bytes, low first: low 5 and high 1 give index 133.
        const auto index = data[9] | (data[10] << 7);

        // The reply is built now from the patch as it stands, so control changes that arrive
        // before it is due do not alter it.
        if (index < numPresets)
            replies.push_back ({ std::chrono::steady_clock::now() + replyDelay, makeReply (index, patches[(size_t) index]) });
    }
};

//==============================================================================
/** Sends the replies when they are due, from its own thread, as the synthesizer answers in its own time. */
class SimulatedPro800::ReplyThread : private juce::Thread
{
public:
    ReplyThread (std::shared_ptr<State> stateToUse, VirtualMidiPortSystem& portsToUse, juce::String inputIdentifierToUse)
        : juce::Thread ("Simulated PRO-800"),
          state (std::move (stateToUse)), ports (portsToUse), inputIdentifier (std::move (inputIdentifierToUse))
    {
        startThread();
    }

    ~ReplyThread() override
    {
        {
            const std::lock_guard<std::mutex> lock (state->mutex);
            state->stopping = true;
        }

        state->changed.notify_all();
        stopThread (-1);
    }

private:
    void run() override
    {
        // The lock is held for the whole loop except while a reply is delivered; the
        // condition-variable waits release it.
        std::unique_lock<std::mutex> lock (state->mutex);

        for (;;)
        {
            if (state->stopping)
                return;

            if (state->replies.empty())
            {
                state->changed.wait (lock);
                continue;
            }

            const auto due = state->replies.front().due;

            if (std::chrono::steady_clock::now() < due)
            {
                state->changed.wait_until (lock, due);
                continue;
            }

            // The reply stays in the list until it has been handed over, so an empty list means every request is answered.
            const auto reply = state->replies.front().message;
            const auto unplugged = state->unplugged;

            // The mutex is released while the port delivers, so receive and the getters are not
            // held up by a delivery.
            lock.unlock();
            const auto delivered = ! unplugged && ports.deliverToInput (inputIdentifier, reply);
            lock.lock();

            // Popped whether or not delivery succeeded, so after unplugging the list still
            // empties, but those replies are not counted as sent.
            state->replies.pop_front();

            if (delivered)
                ++state->repliesSent;

            state->changed.notify_all();
        }
    }

    std::shared_ptr<State> state;
    VirtualMidiPortSystem& ports;
    const juce::String inputIdentifier;
};

//==============================================================================
SimulatedPro800::SimulatedPro800 (VirtualMidiPortSystem& portsToUse)
    : SimulatedPro800 (portsToUse, Setup {})
{
}

// Patches exist before the reply thread starts, and both exist before the ports and the send
// observer appear.
SimulatedPro800::SimulatedPro800 (VirtualMidiPortSystem& portsToUse, Setup setupToUse)
    : ports (portsToUse), setup (std::move (setupToUse)), state (std::make_shared<State>())
{
    for (int i = 0; i < numPresets; ++i)
        state->patches.push_back (initialPatch (i));

    replyThread = std::make_unique<ReplyThread> (state, ports, setup.inputIdentifier);

    ports.addOutput (setup.outputName, setup.outputIdentifier, setup.outputFailsToOpen);
    ports.addInput (setup.inputName, setup.inputIdentifier);

    // The observer holds its own share of State, so State stays alive as long as the port system
    // keeps the observer.
    ports.setSendObserver (setup.outputIdentifier,
                           [s = state, channel = setup.receiveChannel, delay = std::chrono::milliseconds (setup.replyDelayMilliseconds)]
                           (const juce::MidiMessage& message) { s->receive (message, channel, delay); });
}

SimulatedPro800::~SimulatedPro800()
{
    ports.setSendObserver (setup.outputIdentifier, nullptr);
    replyThread.reset();
}

// Sets the flag before removing the ports, so that messages arriving afterwards are ignored and
// pending replies are no longer delivered.
void SimulatedPro800::unplug()
{
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->unplugged = true;
    }

    ports.removeOutput (setup.outputIdentifier);
    ports.removeInput (setup.inputIdentifier);
}

//==============================================================================
int SimulatedPro800::getCurrentPresetIndex() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->currentPreset;
}

std::vector<std::uint8_t> SimulatedPro800::getPatch (int presetIndex) const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->patches[(size_t) presetIndex];
}

std::map<juce::String, int> SimulatedPro800::getControlValues (int presetIndex) const
{
    const auto patch = getPatch (presetIndex);
    std::map<juce::String, int> values;

    for (const auto& field : patchFields)
        values[field.parameterId] = shownControlValue (patch, field);

    return values;
}

int SimulatedPro800::getMasterTune() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->masterTune;
}

int SimulatedPro800::getMainVolume() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->mainVolume;
}

std::vector<juce::MidiMessage> SimulatedPro800::getReceivedMessages() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->received;
}

int SimulatedPro800::getNumRequestsReceived() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->requests;
}

int SimulatedPro800::getNumRepliesSent() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->repliesSent;
}

// Waits first for the reply thread to have sent count replies, then for the port to deliver the
// input; each wait gets the full timeout, so the call can take up to twice it.
bool SimulatedPro800::waitForRepliesDelivered (int count, int timeoutMilliseconds) const
{
    {
        std::unique_lock<std::mutex> lock (state->mutex);

        if (! state->changed.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds),
                                       [&] { return state->repliesSent >= count; }))
            return false;
    }

    return ports.waitUntilInputDelivered (setup.inputIdentifier, timeoutMilliseconds);
}

// An empty list means each queued reply has been handed to the port, since run pops a reply only
// after delivering it.
bool SimulatedPro800::waitUntilEveryRequestIsAnswered (int timeoutMilliseconds) const
{
    {
        std::unique_lock<std::mutex> lock (state->mutex);

        if (! state->changed.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds),
                                       [&] { return state->replies.empty(); }))
            return false;
    }

    return ports.waitUntilInputDelivered (setup.inputIdentifier, timeoutMilliseconds);
}

// The reply holds the header, 0x78, the preset index as two 7-bit bytes low first, the patch
// packed seven bytes to a group, and the end byte.
juce::MidiMessage SimulatedPro800::makeReply (int presetIndex, const std::vector<std::uint8_t>& patch)
{
    std::vector<std::uint8_t> bytes (std::begin (sysexHeader), std::end (sysexHeader));
    bytes.push_back (0x78);
    bytes.push_back (static_cast<std::uint8_t> (presetIndex & 0x7f));
    bytes.push_back (static_cast<std::uint8_t> ((presetIndex >> 7) & 0x7f));

    // Seven bytes at a time: first their top bits, then their low seven bits.
    for (size_t start = 0; start < patch.size(); start += 7)
    {
        const auto count = juce::jmin ((size_t) 7, patch.size() - start);
        std::uint8_t topBits = 0;

        for (size_t j = 0; j < count; ++j)
            topBits = static_cast<std::uint8_t> (topBits | ((patch[start + j] >> 7) << j));

        bytes.push_back (topBits);

        for (size_t j = 0; j < count; ++j)
            bytes.push_back (patch[start + j] & 0x7f);
    }

    bytes.push_back (0xf7);
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}
