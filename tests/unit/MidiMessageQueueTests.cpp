#include "engine/MidiMessageQueue.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<int>;

constexpr int capacity = (int) MidiMessageQueue::maxQueuedMessages;

Bytes bytesOf (const juce::MidiMessage& message)
{
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}

/** The channel messages that the engine queues: notes, control changes, program changes and pitch bends. */
juce::MidiMessage channelMessage (int n)
{
    const auto channel = 1 + n % 16;

    switch (n % 5)
    {
        case 0:  return juce::MidiMessage::noteOn (channel, n % 128, (juce::uint8) (1 + n % 127));
        case 1:  return juce::MidiMessage::noteOff (channel, n % 128, (juce::uint8) 0);
        case 2:  return juce::MidiMessage::controllerEvent (channel, n % 120, (n / 7) % 128);
        case 3:  return juce::MidiMessage::programChange (channel, n % 128);
        default: return juce::MidiMessage::pitchWheel (channel, (n * 37) % 16384);
    }
}

/** A system-exclusive message longer than what a MidiMessage keeps inline, numbered in its payload. */
juce::MidiMessage longMessage (int n, int payloadSize)
{
    std::vector<juce::uint8> data ((size_t) payloadSize);

    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (juce::uint8) ((n + (int) i) % 128);

    return juce::MidiMessage::createSysExMessage (data.data(), payloadSize);
}

/** Numbered messages, every seventh of them too long to be kept inline. */
juce::MidiMessage mixedMessage (int n)
{
    return n % 7 == 0 ? longMessage (n, 10 + n % 300) : channelMessage (n);
}

/** Appends messages first .. last - 1 of the numbering and checks that each found room. */
template <typename MakeMessage>
void appendNumbered (MidiMessageQueue& queue, int first, int last, MakeMessage&& makeMessage)
{
    for (int n = first; n < last; ++n)
        ASSERT_TRUE (queue.appendIfRoom (makeMessage (n))) << "message " << n << " with " << queue.size() << " queued";
}

/** Takes `count` messages from the front and checks that they are first, first + 1, ... of the numbering. */
template <typename MakeMessage>
void expectFrontsAndRemove (MidiMessageQueue& queue, int first, int count, MakeMessage&& makeMessage)
{
    for (int n = first; n < first + count; ++n)
    {
        ASSERT_FALSE (queue.isEmpty()) << "message " << n;
        ASSERT_EQ (bytesOf (queue.front()), bytesOf (makeMessage (n))) << "message " << n;
        queue.removeFront();
    }
}

bool keepsBytesInside (const juce::MidiMessage& message)
{
    const auto* bytes = reinterpret_cast<const char*> (message.getRawData());
    const auto* object = reinterpret_cast<const char*> (&message);
    return bytes >= object && bytes + message.getRawDataSize() <= object + sizeof (message);
}
} // namespace

TEST (MidiMessageQueue, KeepsFirstInFirstOutAcrossTheEndOfItsStorageAndIsWrittenOnlyBelowItsCap)
{
    MidiMessageQueue queue;
    EXPECT_TRUE (queue.isEmpty());

    appendNumbered (queue, 0, capacity, mixedMessage);
    EXPECT_EQ (queue.size(), (size_t) capacity);
    EXPECT_FALSE (queue.appendIfRoom (mixedMessage (-1)));
    EXPECT_EQ (queue.size(), (size_t) capacity);

    // Taking 600 and adding 600 more writes the newest ones over the start of the storage.
    expectFrontsAndRemove (queue, 0, 600, mixedMessage);
    appendNumbered (queue, capacity, capacity + 600, mixedMessage);
    EXPECT_FALSE (queue.appendIfRoom (mixedMessage (-1)));

    expectFrontsAndRemove (queue, 600, capacity, mixedMessage);
    EXPECT_TRUE (queue.isEmpty());

    appendNumbered (queue, 5000, 5003, mixedMessage);
    queue.clear();
    EXPECT_TRUE (queue.isEmpty());
    appendNumbered (queue, 6000, 6002, mixedMessage);
    expectFrontsAndRemove (queue, 6000, 2, mixedMessage);
}

TEST (MidiMessageQueue, SwapExchangesTheWholeContentsWhereverEachQueueStands)
{
    MidiMessageQueue a, b;
    appendNumbered (a, 0, capacity - 2, mixedMessage);
    expectFrontsAndRemove (a, 0, capacity - 5, mixedMessage);
    appendNumbered (a, capacity - 2, capacity + 4, mixedMessage);   // a now runs over the end of its storage
    appendNumbered (b, 9000, 9002, mixedMessage);

    a.swapWith (b);
    ASSERT_EQ (a.size(), 2u);
    ASSERT_EQ (b.size(), 9u);
    expectFrontsAndRemove (a, 9000, 2, mixedMessage);
    expectFrontsAndRemove (b, capacity - 5, 9, mixedMessage);

    // Both keep working on the storage they were handed.
    appendNumbered (a, 0, capacity, mixedMessage);
    EXPECT_FALSE (a.appendIfRoom (mixedMessage (-1)));
    appendNumbered (b, 100, 103, mixedMessage);
    expectFrontsAndRemove (b, 100, 3, mixedMessage);
}

TEST (MidiMessageQueue, ChannelMessagesQueueAndChangeHandsWithoutAllocating)
{
    MidiMessageQueue queue, other;
    int allocations = 0;
    int keptOutside = 0;

    {
        const ScopedAllocationCounter counter;

        for (int round = 0; round < 3; ++round)
        {
            const auto first = round * capacity;
            appendNumbered (queue, first, first + capacity, channelMessage);
            queue.appendIfRoom (channelMessage (-1));

            for (int i = 0; i < capacity; ++i, queue.removeFront())
                if (! keepsBytesInside (queue.front()))
                    ++keptOutside;

            appendNumbered (queue, first, first + 300, channelMessage);
            queue.swapWith (other);
            other.clear();
        }

        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (keptOutside, 0) << "channel messages must live inside their slot";
}
