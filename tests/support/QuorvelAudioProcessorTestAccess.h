#pragma once

#include "engine/QuorvelAudioProcessor.h"

/** Reaches the engine's private operations where a test must set up a situation that public calls cannot. */
struct QuorvelAudioProcessorTestAccess
{
    /** Puts an open port in place without the dump request that choosing a port queues. */
    static void attachOutputPort (QuorvelAudioProcessor& processor, std::unique_ptr<MidiOutputPort> port)
    {
        const juce::ScopedLock lock (processor.deviceLock);
        processor.outputDevice = std::move (port);
    }

    static juce::CriticalSection& getQueueLock (QuorvelAudioProcessor& processor) { return processor.queueLock; }
    static juce::CriticalSection& getDumpLock (QuorvelAudioProcessor& processor)  { return processor.dumpLock; }

    /** How many messages wait for the port, or nothing when another thread holds the queue lock. */
    static std::optional<std::size_t> tryCountQueuedForPort (QuorvelAudioProcessor& processor)
    {
        const juce::ScopedTryLock lock (processor.queueLock);

        if (! lock.isLocked())
            return std::nullopt;

        return processor.deviceMidiQueue.size();
    }

    static void flushHostMidiQueue (QuorvelAudioProcessor& processor, juce::MidiBuffer& midi)
    {
        processor.flushHostMidiQueue (midi);
    }

    static bool isSendingSuppressed (QuorvelAudioProcessor& processor) { return processor.suppressMidiSend.load() > 0; }

    /** Runs the function between the check and the set of each field while a dump is applied; on the applying thread. */
    static void setBetweenDumpCheckAndSet (QuorvelAudioProcessor& processor, std::function<void (std::size_t field)> function)
    {
        processor.betweenDumpCheckAndSet = std::move (function);
    }

    /** How many restores the engine has accepted. */
    static std::uint64_t countRestores (QuorvelAudioProcessor& processor) { return processor.restoreGeneration.load(); }

    static bool hasPendingDump (QuorvelAudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.dumpLock);
        return processor.pendingDump.has_value();
    }
};
