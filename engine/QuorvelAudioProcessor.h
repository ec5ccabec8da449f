#pragma once

#include "engine/CcParameterTable.h"
#include "engine/MidiMessageQueue.h"
#include "engine/MidiPorts.h"
#include "engine/PatchDump.h"
#include "engine/StateBlock.h"
#include "engine/StepSequencer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

/** The controller engine: turns parameter changes into the PRO-800's MIDI and keeps the panel in step with it.

    Threads that enter it:
    - the audio thread: processBlock, and parameterChanged for automation that a host delivers with the audio;
      prepareToPlay and releaseResources run on whichever thread starts or stops processing, never during a block;
    - the message thread: timerCallback (sending to the port, applying a received patch dump), createEditor and all that
      the editor calls, and parameterChanged for the panel and a host's edit controller;
    - the MIDI input thread of the open input port: handleIncomingMidiMessage;
    - a host's thread of its choice: getStateInformation, setStateInformation and parameter changes (the standalone
      program uses the message thread).

    Locks, taken in this order where one is held inside another: deviceLock, then queueLock or dumpLock. Choosing a port
    requests a dump (queueLock inside deviceLock), a restore drops the pending dump while it reopens the ports (dumpLock
    inside deviceLock). queueLock and dumpLock are never held together: a block stores a reply it carries once it has
    released queueLock. No lock of the engine is held while parameters are set, so a host's listener never waits for one.
    The message thread holds a lock only to swap a queue, send to the port or take a dump; a restore waits for nothing else
    of it.
*/
class QuorvelAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::Timer,
                              public juce::MidiInputCallback
{
public:
    /** What getMidiOutputName reports while no port is open: the synthesizer then hears the engine through the host only. */
    static constexpr const char* hostMidiOnlyName = "Host MIDI only";

    /** The sample rate the internal clock counts in until the host prepares the engine with a rate of its own. */
    static constexpr double defaultSampleRate = 44100.0;

    /** The longest port identifier the engine keeps, in characters as a save writes them: its saved state then always fits
        what a restore reads. Port systems give identifiers of at most a few hundred characters. */
    static constexpr int maxPortIdentifierLength = 1024;

    explicit QuorvelAudioProcessor (MidiPortSystem& portSystem = MidiPortSystem::getPlatformPorts());
    ~QuorvelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    //==============================================================================
    /** Queues a message of the engine's own for the host's MIDI stream and for the output port. */
    void sendMidi (const juce::MidiMessage& message);
    void sendAllParameters();

    void sendBankAndProgram();
    void requestPatchDump();
    void stepProgram (int delta);
    void selectPreset (int bank, int program);
    juce::String getPresetDisplayText() const;
    int getCurrentPresetBank() const;
    int getCurrentPresetProgram() const;

    bool setMidiOutput (const juce::String& identifier);
    void setMidiChannel (int channel);
    juce::String getMidiOutputName() const;
    juce::String getMidiOutputIdentifier() const;
    juce::Array<juce::MidiDeviceInfo> getAvailableMidiOutputs() const;

    /** Recognises a patch-dump reply; a complete one becomes the pending dump. True when the header matched. */
    bool handlePatchDumpReply (const juce::MidiMessage& message);
    void applyPatchDump (const std::vector<std::uint8_t>& dump);

    juce::AudioProcessorValueTreeState parameters;     // any thread; JUCE's own locking
    std::atomic<int> midiChannel { 1 };                // 1..16; written through setMidiChannel, read on every thread

private:
    /** What a patch dump or a restored state gives the 39 parameters a dump carries, in patchDumpLayout's order and in each
        parameter's own range; nothing where a dump leaves the parameter alone. */
    using DumpParameterValues = std::array<std::optional<float>, numPatchDumpFields>;

    /** A decoded reply, stamped with the restore generation in which it arrived. */
    struct ReceivedDump
    {
        std::vector<std::uint8_t> bytes;
        std::uint64_t generation = 0;
    };

    void queueForDevice (const juce::MidiMessage& message);
    template <typename SampleType>
    void processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midiMessages);
    void handleHostMidiInput (const juce::MidiBuffer& midiMessages, int sequencerNotes, std::uint64_t generation);
    bool storePatchDumpReply (const std::uint8_t* data, std::size_t size, std::uint64_t generation);
    void applyPatchDump (const std::vector<std::uint8_t>& dump, std::uint64_t generation);
    void setDumpParameters (const DumpParameterValues& values, std::uint64_t generation);
    void setDumpParameter (std::size_t field, std::optional<float> value);
    void setRestoredValuesIfOverwritten();
    /** Each parameter, in the order of getParameters, with the child of a restored state that the parameter tree takes its
        value from, where the state holds one. (JUCE's trees allocate even when empty, so none is made for the others.) */
    using ParameterChildren = std::vector<std::pair<const juce::RangedAudioParameter*, std::optional<juce::ValueTree>>>;

    ParameterChildren parameterChildrenOf (const juce::ValueTree& state) const;
    DumpParameterValues dumpParameterValuesIn (const ParameterChildren& children) const;
    StateBlockSize largestSaveOf (const juce::ValueTree& state, StateBlockSize size, const ParameterChildren& children) const;
    void closeMidiPorts();
    bool openMidiPorts (const juce::String& identifier);
    void flushHostMidiQueue (juce::MidiBuffer& midiMessages);
    int runSequencer (juce::MidiBuffer& midiMessages, int numSamples);
    int stopSequencer (juce::MidiBuffer& midiMessages);
    int endSoundingNote (juce::MidiBuffer& midiMessages);
    static std::array<std::atomic<float>*, numSequencerSteps> findSequencerStepValues (const juce::AudioProcessorValueTreeState& tree);
    void openMatchingMidiInput (const juce::MidiDeviceInfo& outputInfo);

    MidiPortSystem& midiPorts;

    // The parameters by identifier, found without JUCE's character-by-character comparisons: a restore looks up the id of
    // every child of the state.
    std::unordered_map<std::string_view, const juce::RangedAudioParameter*> parametersById;

    juce::CriticalSection queueLock;                   // guards the two queues below
    MidiMessageQueue hostMidiQueue;                    // filled by sendMidi on any thread, emptied by the audio thread
    MidiMessageQueue deviceMidiQueue;                  // filled on any thread, emptied by the timer
    MidiMessageQueue messagesForPort;   // the timer's own: swapped with deviceMidiQueue, then sent from outside queueLock

    mutable juce::CriticalSection deviceLock;          // guards the ports and the identifier
    std::unique_ptr<MidiOutputPort> outputDevice;      // opened by setMidiOutput or a restore, sent to by the timer
    std::unique_ptr<MidiInputPort> inputDevice;        // delivers on the MIDI input thread; closing waits for a delivery
    juce::String outputDeviceIdentifier;               // written by setMidiOutput, read by the editor and the state save

    juce::CriticalSection dumpLock;                    // guards the three below; nothing is locked inside it
    std::optional<ReceivedDump> pendingDump;           // stored by the input and audio threads, taken by the timer,
                                                       // dropped by a restore
    DumpParameterValues restoredDumpValues;            // written by a restore, set again by the message thread
    std::uint64_t restoredDumpValuesGeneration = 0;

    /** Counts an action in for as long as it lives. Actions of one kind can overlap on different threads (a host restoring
        while the panel selects a preset or a dump is applied), so each one counts itself in and out. */
    class ScopedCount
    {
    public:
        explicit ScopedCount (std::atomic<int>& countToUse) noexcept : count (countToUse) { ++count; }
        ~ScopedCount() noexcept { --count; }

    private:
        std::atomic<int>& count;

        JUCE_DECLARE_NON_COPYABLE (ScopedCount)
    };

    // The number of actions, on any thread, now setting parameters without sending them; sending resumes only at zero.
    std::atomic<int> suppressMidiSend { 0 };

    // A restore (a host's thread) counts itself into activeRestores and moves restoreGeneration on as it begins; a reply is
    // stamped with the generation it arrived in (input or audio thread). The message thread takes a dump only while no
    // restore runs, counts itself into dumpApplications while it applies one, and stops at the first field after a restore
    // began. Whichever side ends last sets restoredDumpValues again, so an older dump never outlasts a restore.
    std::atomic<std::uint64_t> restoreGeneration { 0 };
    std::atomic<int> activeRestores { 0 };
    std::atomic<int> dumpApplications { 0 };
    std::atomic<bool> restoredValuesOverwritten { false };   // message thread: an application overlapped a restore

    // Called on the message thread between a dump field's check and its set; only tests set it, to reach that window.
    std::function<void (std::size_t field)> betweenDumpCheckAndSet;

    // The sequencer's state: the audio thread's, read also by releaseResources, which never runs during a block.
    double currentSampleRate = defaultSampleRate;
    double samplesUntilNextStep = 0.0;
    int currentStep = -1;
    int lastPlayedStep = -1;
    int soundingNote = -1;
    int soundingNoteChannel = 1;

    // Looked up once, so that the audio thread builds no identifier strings in its blocks; the values are atomic.
    std::atomic<float>* sequencerEnabledValue = parameters.getRawParameterValue ("seq_enabled");
    std::array<std::atomic<float>*, numSequencerSteps> sequencerStepValues = findSequencerStepValues (parameters);

    friend struct QuorvelAudioProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessor)
};
