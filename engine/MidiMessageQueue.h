#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** First-in, first-out queue of MIDI messages on a ring of maxQueuedMessages slots, reserved once when it is made.
    Messages of up to eight bytes live inside their slot, so appending channel messages never allocates; a longer
    message's bytes are kept on the heap until the message is removed. The caller guards the queue; only appearsEmpty
    may be asked without its lock. */
class MidiMessageQueue
{
public:
    static constexpr std::size_t maxQueuedMessages = 1024;

    MidiMessageQueue() : slots (maxQueuedMessages) {}

    /** Appends a copy unless the queue already holds maxQueuedMessages; a full queue drops the message. */
    bool appendIfRoom (const juce::MidiMessage& message)
    {
        if (size() >= maxQueuedMessages)
            return false;

        slots[(first + size()) % maxQueuedMessages] = message;
        setSize (size() + 1);
        return true;
    }

    bool isEmpty() const noexcept                   { return size() == 0; }
    std::size_t size() const noexcept               { return count.load (std::memory_order_relaxed); }
    const juce::MidiMessage& front() const          { jassert (! isEmpty()); return slots[first]; }

    /** Whether the queue held no message, asked without the caller's lock: a message appended at this very moment may
        not show yet, so a reader that skips the queue on it finds that message the next time. */
    bool appearsEmpty() const noexcept              { return isEmpty(); }

    /** Removes the oldest message and releases the bytes it kept on the heap, if any. */
    void removeFront()
    {
        jassert (! isEmpty());

        // Copy-assigned: JUCE's move assignment of a MidiMessage does not free the bytes it overwrites.
        const juce::MidiMessage emptyMessage;
        slots[first] = emptyMessage;

        first = (first + 1) % maxQueuedMessages;
        setSize (size() - 1);
    }

    void clear()
    {
        while (! isEmpty())
            removeFront();
    }

    /** Exchanges the whole contents, ring storage included, in constant time and without allocating. */
    void swapWith (MidiMessageQueue& other) noexcept
    {
        slots.swap (other.slots);
        std::swap (first, other.first);

        const auto ownSize = size();
        setSize (other.size());
        other.setSize (ownSize);
    }

private:
    void setSize (std::size_t newSize) noexcept     { count.store (newSize, std::memory_order_relaxed); }

    std::vector<juce::MidiMessage> slots;
    std::size_t first = 0;
    std::atomic<std::size_t> count { 0 };   // written only under the caller's lock
};
