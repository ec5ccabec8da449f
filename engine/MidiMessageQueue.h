#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>

/** First-in, first-out queue of MIDI messages. Its writers cap it at maxQueuedMessages; the caller guards it. */
class MidiMessageQueue
{
public:
    static constexpr std::size_t maxQueuedMessages = 1024;

    /** Appends a copy unless the queue already holds maxQueuedMessages; a full queue drops the message. */
    bool appendIfRoom (const juce::MidiMessage& message)
    {
        if (messages.size() >= maxQueuedMessages)
            return false;

        messages.push_back (message);
        return true;
    }

    bool isEmpty() const noexcept                   { return messages.empty(); }
    std::size_t size() const noexcept               { return messages.size(); }
    const juce::MidiMessage& front() const          { return messages.front(); }
    void removeFront()                              { messages.pop_front(); }
    void swapWith (MidiMessageQueue& other) noexcept { messages.swap (other.messages); }

private:
    std::deque<juce::MidiMessage> messages;
};
