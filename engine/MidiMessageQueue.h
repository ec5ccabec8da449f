#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** First-in, first-out queue of MIDI messages on a ring of maxQueuedMessages slots, reserved once when it is made.
    Messages of up to eight bytes live inside their slot, so appending channel messages never allocates; a longer
    message's bytes are kept on the heap until the message is removed. The caller guards the queue. */
class MidiMessageQueue
{
public:
    static constexpr std::size_t maxQueuedMessages = 1024;

    MidiMessageQueue() : slots (maxQueuedMessages) {}

    /** Appends a copy unless the queue already holds maxQueuedMessages; a full queue drops the message. */
    bool appendIfRoom (const juce::MidiMessage& message)
    {
        if (count >= maxQueuedMessages)
            return false;

        slots[(first + count) % maxQueuedMessages] = message;
        ++count;
        return true;
    }

    bool isEmpty() const noexcept                   { return count == 0; }
    std::size_t size() const noexcept               { return count; }
    const juce::MidiMessage& front() const          { jassert (count > 0); return slots[first]; }

    /** Removes the oldest message and releases the bytes it kept on the heap, if any. */
    void removeFront()
    {
        jassert (count > 0);

        // Copy-assigned: JUCE's move assignment of a MidiMessage does not free the bytes it overwrites.
        const juce::MidiMessage emptyMessage;
        slots[first] = emptyMessage;

        first = (first + 1) % maxQueuedMessages;
        --count;
    }

    void clear()
    {
        while (count > 0)
            removeFront();
    }

    /** Exchanges the whole contents, ring storage included, in constant time and without allocating. */
    void swapWith (MidiMessageQueue& other) noexcept
    {
        slots.swap (other.slots);
        std::swap (first, other.first);
        std::swap (count, other.count);
    }

private:
    std::vector<juce::MidiMessage> slots;
    std::size_t first = 0;
    std::size_t count = 0;
};
