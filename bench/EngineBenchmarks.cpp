/*
 * Times the engine's audio block, its patch-dump reply handling and its timer tick with Google
 * Benchmark. Block benchmarks run processBlock on a PreparedEngine's 512-sample stereo buffer at
 * 48 kHz, with no host MIDI, with the same 64 mixed host events, or with the sequencer following a
 * playing transport. timerCallback, which empties what processing queued, runs every so many
 * blocks with timing paused, so queues stay bounded without being counted. The tick benchmark
 * reverses this and times only timerCallback, after a full parameter send and a dump reply have
 * been queued.
 */
#include "BenchSupport.h"

#include "engine/QuorvelAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

/** A host transport that plays at 120 beats a minute and moves on by one block each time it is asked. */
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setPpqPosition (ppqPosition);
        // At 120 beats a minute there are 2 beats a second, so each call moves on 512 / 48000 * 2
        // ≈ 0.0213 beats, one block's worth.
        ppqPosition += blockSize / sampleRate * 2.0;
        return info;
    }

private:
    // Mutable because getPosition is const yet has to advance the position on every call.
    mutable double ppqPosition = 0.0;
};

void setParameter (QuorvelAudioProcessor& engine, const char* id, float value)
{
    // An unknown id is skipped; the plain value is converted to the parameter's 0 to 1 range
    // before it is set.
    if (auto* parameter = engine.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MidiBuffer makeHostEvents (int count)
{
    juce::MidiBuffer events;

    for (int i = 0; i < count; ++i)
    {
        const auto channel = 1 + i % 16;
        // Spreads events evenly over the block: with 64 events they land at samples 0, 8, 16 …
        // 504, all inside the 512-sample block.
        const auto position = i * blockSize / count;

        // Cycles note on, note off, controller 1 and pitch wheel over channels 1 to 16 and notes
        // 36 to 83; the wheel value stays within its 14-bit range 0 to 16383.
        switch (i % 4)
        {
            case 0:  events.addEvent (juce::MidiMessage::noteOn (channel, 36 + i % 48, (juce::uint8) 90), position); break;
            case 1:  events.addEvent (juce::MidiMessage::noteOff (channel, 36 + i % 48), position); break;
            case 2:  events.addEvent (juce::MidiMessage::controllerEvent (channel, 1, i % 128), position); break;
            default: events.addEvent (juce::MidiMessage::pitchWheel (channel, (i * 97) % 16384), position); break;
        }
    }

    return events;
}

/** An engine ready to process 512-sample stereo blocks at 48 kHz, as a host leaves it after preparing it. */
struct PreparedEngine
{
    PreparedEngine()
    {
        // No inputs and two outputs, declared before prepareToPlay as a host leaves a stereo
        // instrument.
        engine.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        engine.prepareToPlay (sampleRate, blockSize);
    }

    ~PreparedEngine() { engine.releaseResources(); }

    QuorvelAudioProcessor engine;
    juce::AudioBuffer<float> audio { 2, blockSize };
};

//==============================================================================
// Baseline for the block figures: the host's buffer cleared, which is all the audio work the engine has.
void BM_ClearStereoBlock (benchmark::State& state)
{
    juce::AudioBuffer<float> audio (2, blockSize);

    for (auto _ : state)
    {
        // Clearing is skipped on a buffer already marked clear, so it is marked not clear to make
        // every iteration write its zeros.
        audio.setNotClear();
        audio.clear();
        benchmark::DoNotOptimize (audio.getReadPointer (0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ClearStereoBlock);

void BM_ProcessBlockWithoutMidi (benchmark::State& state)
{
    PreparedEngine prepared;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        prepared.audio.setNotClear();
        prepared.engine.processBlock (prepared.audio, midi);
        benchmark::DoNotOptimize (prepared.audio.getReadPointer (0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ProcessBlockWithoutMidi);

// Every host event is copied for the port; the timer, which empties that queue, runs outside the measured time.
void BM_ProcessBlockWith64HostEvents (benchmark::State& state)
{
    PreparedEngine prepared;
    const auto hostEvents = makeHostEvents (64);
    // The working copy that processBlock receives; it is refilled from hostEvents at every tick.
    auto midi = hostEvents;
    constexpr int blocksBetweenTicks = 8;
    int blocksSinceTick = 0;

    for (auto _ : state)
    {
        prepared.audio.setNotClear();
        prepared.engine.processBlock (prepared.audio, midi);
        benchmark::DoNotOptimize (midi.data.data());

        // Every 8 blocks, so at most 8 × 64 = 512 copied events wait for the timer.
        if (++blocksSinceTick == blocksBetweenTicks)
        {
            state.PauseTiming();
            prepared.engine.timerCallback();
            midi = hostEvents;
            blocksSinceTick = 0;
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations() * 64);
}
BENCHMARK (BM_ProcessBlockWith64HostEvents);

void BM_ProcessBlockWithSequencerPlaying (benchmark::State& state)
{
    PreparedEngine prepared;
    PlayingTransport transport;
    prepared.engine.setPlayHead (&transport);
    setParameter (prepared.engine, "seq_enabled", 1.0f);
    juce::MidiBuffer midi;
    int blocksSinceTick = 0;

    for (auto _ : state)
    {
        prepared.audio.setNotClear();
        // Emptied before each block so nothing left in the buffer by the previous block comes back
        // as host input.
        midi.clear();
        prepared.engine.processBlock (prepared.audio, midi);
        benchmark::DoNotOptimize (midi.data.data());

        // 256 blocks are about 2.7 s of audio at 512 samples and 48 kHz.
        if (++blocksSinceTick == 256)
        {
            state.PauseTiming();
            prepared.engine.timerCallback();
            blocksSinceTick = 0;
            state.ResumeTiming();
        }
    }

    // The transport is destroyed before the engine, so the engine must stop pointing at it first.
    prepared.engine.setPlayHead (nullptr);
}
BENCHMARK (BM_ProcessBlockWithSequencerPlaying);

//==============================================================================
void BM_HandlePatchDumpReply (benchmark::State& state)
{
    QuorvelAudioProcessor engine;
    const auto reply = makePatchDumpReplyOfSize (static_cast<int> (state.range (0)), 1);

    for (auto _ : state)
        benchmark::DoNotOptimize (engine.handlePatchDumpReply (reply));

    state.SetBytesProcessed (state.iterations() * reply.getRawDataSize());
}
// Replies of 184 and 1024 bytes in total, the byte rate counting the whole raw message.
BENCHMARK (BM_HandlePatchDumpReply)->Arg (184)->Arg (1024);

// One tick as it comes after "SEND ALL" and a reply: 41 control changes to the port, then the dump into 39 parameters.
void BM_TimerTickSending41ControlChangesAndApplyingADump (benchmark::State& state)
{
    CountingPortSystem ports;
    QuorvelAudioProcessor engine (ports);
    engine.setMidiOutput (CountingPortSystem::outputIdentifier);
    // One tick before the loop, so each measured tick starts from what a previous tick left.
    engine.timerCallback();

    // Seeds 1 and 2 alternate, so each applied dump differs from the one before it.
    const juce::MidiMessage replies[] { makePatchDumpReplyOfSize (184, 1), makePatchDumpReplyOfSize (184, 2) };
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer hostMidi;
    std::size_t replyIndex = 0;
    const auto sentBefore = ports.messagesSent.load();

    for (auto _ : state)
    {
        engine.sendAllParameters();
        engine.handlePatchDumpReply (replies[replyIndex++ % 2]);
        engine.processBlock (audio, hostMidi);
        hostMidi.clear();

        // Only the tick is timed; the send, the reply and the block before it are outside the
        // manual time.
        const auto start = std::chrono::steady_clock::now();
        engine.timerCallback();
        const auto elapsed = std::chrono::steady_clock::now() - start;

        state.SetIterationTime (std::chrono::duration<double> (elapsed).count());
    }

    // Messages the port received per tick; the divisor is at least 1 so a run with no iterations
    // still gives a number.
    state.counters["sent_per_tick"] = static_cast<double> (ports.messagesSent.load() - sentBefore)
                                      / static_cast<double> (std::max<benchmark::IterationCount> (1, state.iterations()));
}
BENCHMARK (BM_TimerTickSending41ControlChangesAndApplyingADump)->UseManualTime();

} // namespace
