#include "engine/QuorvelAudioProcessor.h"

#include "editor/QuorvelAudioProcessorEditor.h"
#include "engine/InRangeParameters.h"
#include "engine/MidiPortNames.h"
#include "engine/PatchDump.h"
#include "engine/StateBlock.h"
#include "engine/SynthMessages.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier stateType { "PRO800State" };

// The properties of the parameter tree's children, named once: a state may hold thousands of children.
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr const char* presetBankId = "preset_bank";
constexpr const char* presetProgramId = "preset_program";

/** How often the message thread hands queued messages to the port and applies a received patch. */
constexpr int portTimerIntervalMilliseconds = 5;

bool isChannelMessageStatus (juce::uint8 status) noexcept
{
    return status >= 0x80 && status < 0xf0;
}

template <typename Function>
void forEachListenedParameter (Function&& function)
{
    for (const auto& row : ccParameterTable)
        function (juce::String (row.parameterId));

    function (juce::String (presetBankId));
    function (juce::String (presetProgramId));
}

// The names a save writes for the engine's own settings, which a restore counts among a state's names from the start.
const juce::Array<juce::Identifier>& namesOfTheOwnSettings()
{
    static const juce::Array<juce::Identifier> names { "midiOutput", "midiChannel", "PARAM", idProperty, valueProperty };
    return names;
}

// No number JUCE's tree writes for a value is longer.
constexpr int longestWrittenNumber = 32;
} // namespace

//==============================================================================
QuorvelAudioProcessor::QuorvelAudioProcessor (MidiPortSystem& portSystem)
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout()),
      midiPorts (portSystem)
{
    for (const auto* parameter : getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            parametersById.emplace (ranged->paramID.toRawUTF8(), ranged);

    forEachListenedParameter ([this] (const juce::String& id) { parameters.addParameterListener (id, this); });
    startTimer (portTimerIntervalMilliseconds);
}

QuorvelAudioProcessor::~QuorvelAudioProcessor()
{
    stopTimer();

    // The input port delivers into the pending dump and its lock, which are destroyed before the port would be.
    {
        const juce::ScopedLock lock (deviceLock);
        inputDevice.reset();
    }

    forEachListenedParameter ([this] (const juce::String& id) { parameters.removeParameterListener (id, this); });
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorvelAudioProcessor::createParameterLayout()
{
    // Each holds a value that its own readings, the tree and a save agree on, whatever a host sets.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : ccParameterTable)
        layout.add (std::make_unique<InRangeIntParameter> (juce::ParameterID { row.parameterId, 1 }, row.displayName, 0, 127, 0));

    layout.add (std::make_unique<InRangeIntParameter> (juce::ParameterID { presetBankId, 1 }, "Preset Bank",
                                                       0, numPresetBanks - 1, 0));
    layout.add (std::make_unique<InRangeIntParameter> (juce::ParameterID { presetProgramId, 1 }, "Preset Program",
                                                       0, programsPerBank - 1, 0));
    layout.add (std::make_unique<InRangeBoolParameter> (juce::ParameterID { "seq_enabled", 1 }, "Sequencer Enabled", false));

    for (int step = 1; step <= numSequencerSteps; ++step)
        layout.add (std::make_unique<InRangeIntParameter> (juce::ParameterID { "seq_step_" + juce::String (step), 1 },
                                                           "Sequencer Step " + juce::String (step),
                                                           lowestSequencerNote, highestSequencerNote, defaultSequencerNote));

    return layout;
}

//==============================================================================
const juce::String QuorvelAudioProcessor::getName() const { return "Korvanel"; }

double QuorvelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuorvelAudioProcessor::acceptsMidi() const            { return true; }
bool QuorvelAudioProcessor::producesMidi() const           { return true; }

// The presets are the synthesizer's own: the host sees one unnamed program and its choice changes nothing.
int QuorvelAudioProcessor::getNumPrograms()                                 { return 1; }
int QuorvelAudioProcessor::getCurrentProgram()                              { return 0; }
void QuorvelAudioProcessor::setCurrentProgram (int)                         {}
const juce::String QuorvelAudioProcessor::getProgramName (int)              { return {}; }
void QuorvelAudioProcessor::changeProgramName (int, const juce::String&)    {}

bool QuorvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();

    return layouts.getMainInputChannelSet().isDisabled()
        && (mainOutput == juce::AudioChannelSet::stereo() || mainOutput == juce::AudioChannelSet::mono());
}

bool QuorvelAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* QuorvelAudioProcessor::createEditor()
{
    return new QuorvelAudioProcessorEditor (*this);
}

//==============================================================================
// The sequencer starts over, but a note still sounding stays marked: the host received its note-on, and only the port was
// silenced when processing stopped, so the first block ends it, on the channel of its note-on.
void QuorvelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate > 0.0 ? sampleRate : defaultSampleRate;
    samplesUntilNextStep = 0.0;
    currentStep = -1;
    lastPlayedStep = -1;
}

// Silences whatever the synthesizer still plays when processing stops; the host gets nothing. The sequencer's note ends on
// the channel of its note-on, which may no longer be the current one; it stays marked, so the host gets its note-off too,
// in the first block after processing resumes.
void QuorvelAudioProcessor::releaseResources()
{
    if (soundingNote >= 0)
        queueForDevice (juce::MidiMessage::noteOff (soundingNoteChannel, soundingNote, (juce::uint8) 0));

    queueForDevice (juce::MidiMessage::allNotesOff (juce::jlimit (1, 16, midiChannel.load())));
}

void QuorvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    processBlockImpl (buffer, midiMessages);
}

void QuorvelAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    processBlockImpl (buffer, midiMessages);
}

// The order matters: the sequencer's notes must be in the buffer before it is copied to the port, and the
// engine's own messages go in last so that they are not copied to the port a second time.
template <typename SampleType>
void QuorvelAudioProcessor::processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midiMessages)
{
    // The block's MIDI arrived as the block began: a restore that begins later is newer than a reply in it.
    const auto generation = restoreGeneration.load();

    buffer.clear();
    const auto sequencerNotes = runSequencer (midiMessages, buffer.getNumSamples());

    // A block without MIDI has nothing for the port, so it takes no lock that it could wait for.
    if (! midiMessages.isEmpty())
        handleHostMidiInput (midiMessages, sequencerNotes, generation);

    // The flush only tries the lock, and only when the host queue holds something.
    if (! hostMidiQueue.appearsEmpty())
        flushHostMidiQueue (midiMessages);
}

//==============================================================================
void QuorvelAudioProcessor::sendMidi (const juce::MidiMessage& message)
{
    const juce::ScopedLock lock (queueLock);
    hostMidiQueue.appendIfRoom (message);
    deviceMidiQueue.appendIfRoom (message);
}

void QuorvelAudioProcessor::queueForDevice (const juce::MidiMessage& message)
{
    const juce::ScopedLock lock (queueLock);
    deviceMidiQueue.appendIfRoom (message);
}

// Copies the block's MIDI for the port; the buffer itself goes back to the host untouched. The host's channel messages go
// to the port on the engine's channel; the sequencer's notes, the last events at sample 0, keep the channels they carry.
// Patch-dump replies are only recognised under queueLock and unpacked once it is released, in the buffer's order.
void QuorvelAudioProcessor::handleHostMidiInput (const juce::MidiBuffer& midiMessages, int sequencerNotes, std::uint64_t generation)
{
    const auto channel = midiChannel.load();
    const auto sequencerNotesEnd = sequencerNotes > 0
                                 ? (int) std::distance (midiMessages.cbegin(), midiMessages.findNextSamplePosition (1))
                                 : 0;
    int eventIndex = 0;
    bool holdsPatchDumpReply = false;

    {
        const juce::ScopedLock lock (queueLock);

        for (const auto metadata : midiMessages)
        {
            const auto isSequencerNote = eventIndex >= sequencerNotesEnd - sequencerNotes && eventIndex < sequencerNotesEnd;
            ++eventIndex;

            if (isPatchDumpReply (metadata.data, (std::size_t) metadata.numBytes))
            {
                holdsPatchDumpReply = true;
                continue;
            }

            auto copy = metadata.getMessage();

            if (isChannelMessageStatus (metadata.data[0]) && ! isSequencerNote)
                copy.setChannel (channel);

            deviceMidiQueue.appendIfRoom (copy);
        }
    }

    if (holdsPatchDumpReply)
        for (const auto metadata : midiMessages)
            storePatchDumpReply (metadata.data, (std::size_t) metadata.numBytes, generation);
}

// Only tries the lock: the audio thread must not wait here, and a busy lock just moves the messages to the next block.
void QuorvelAudioProcessor::flushHostMidiQueue (juce::MidiBuffer& midiMessages)
{
    const juce::ScopedTryLock lock (queueLock);

    if (! lock.isLocked())
        return;

    while (! hostMidiQueue.isEmpty())
    {
        midiMessages.addEvent (hostMidiQueue.front(), 0);
        hostMidiQueue.removeFront();
    }
}

//==============================================================================
// Works out the block's step once and plays its note at sample 0: from the host's transport when there is a play head,
// from the internal clock when there is none. Returns how many notes it added.
int QuorvelAudioProcessor::runSequencer (juce::MidiBuffer& midiMessages, int numSamples)
{
    // On as JUCE's on/off parameter reads itself: from 0.5 up, so that NaN is off.
    if (sequencerEnabledValue == nullptr || ! (sequencerEnabledValue->load() >= 0.5f))
        return stopSequencer (midiMessages);

    std::optional<int> step;

    if (auto* hostPlayHead = getPlayHead())
    {
        const auto position = hostPlayHead->getPosition();

        if (position.hasValue() && position->getIsPlaying())
            if (const auto ppq = position->getPpqPosition())
                step = stepForPpqPosition (*ppq);

        if (! step.has_value())
            return stopSequencer (midiMessages);
    }
    else
    {
        step = advanceInternalStepClock (currentStep, samplesUntilNextStep, numSamples, currentSampleRate);
    }

    if (*step == lastPlayedStep)
        return 0;

    const auto notesEnded = endSoundingNote (midiMessages);

    const auto* stepValue = sequencerStepValues[(size_t) *step];
    soundingNote = stepValue != nullptr ? juce::jlimit (0, 127, juce::roundToInt (stepValue->load())) : defaultSequencerNote;
    soundingNoteChannel = juce::jlimit (1, 16, midiChannel.load());

    midiMessages.addEvent (juce::MidiMessage::noteOn (soundingNoteChannel, soundingNote, (juce::uint8) sequencerNoteVelocity), 0);
    lastPlayedStep = *step;
    return notesEnded + 1;
}

int QuorvelAudioProcessor::stopSequencer (juce::MidiBuffer& midiMessages)
{
    const auto notesEnded = endSoundingNote (midiMessages);

    lastPlayedStep = -1;
    soundingNote = -1;
    currentStep = -1;
    samplesUntilNextStep = 0.0;
    return notesEnded;
}

// On the channel of its note-on, whatever the channel is now: the synthesizer ends only a note on the channel it started.
int QuorvelAudioProcessor::endSoundingNote (juce::MidiBuffer& midiMessages)
{
    if (soundingNote < 0)
        return 0;

    midiMessages.addEvent (juce::MidiMessage::noteOff (soundingNoteChannel, soundingNote, (juce::uint8) 0), 0);
    return 1;
}

std::array<std::atomic<float>*, numSequencerSteps> QuorvelAudioProcessor::findSequencerStepValues (const juce::AudioProcessorValueTreeState& tree)
{
    std::array<std::atomic<float>*, numSequencerSteps> values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = tree.getRawParameterValue ("seq_step_" + juce::String ((int) i + 1));

    return values;
}

//==============================================================================
// Takes one lock at a time: the port is written without holding queueLock, and the dump is applied with no lock held.
void QuorvelAudioProcessor::timerCallback()
{
    {
        const juce::ScopedLock lock (queueLock);
        deviceMidiQueue.swapWith (messagesForPort);
    }

    if (! messagesForPort.isEmpty())
    {
        const juce::ScopedLock lock (deviceLock);

        if (outputDevice != nullptr)
            for (; ! messagesForPort.isEmpty(); messagesForPort.removeFront())
                outputDevice->sendMessageNow (messagesForPort.front());
    }

    // With no port open the messages are simply dropped.
    messagesForPort.clear();

    // Before a newer dump can land.
    setRestoredValuesIfOverwritten();

    // While a restore runs, the answer to its request waits for its end.
    std::optional<ReceivedDump> dump;

    if (activeRestores.load() == 0)
    {
        const juce::ScopedLock lock (dumpLock);
        dump.swap (pendingDump);
    }

    if (dump.has_value())
        applyPatchDump (dump->bytes, dump->generation);
}

//==============================================================================
// The matching input port serves the patch dump alone: everything else it delivers is dropped.
void QuorvelAudioProcessor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    handlePatchDumpReply (message);
}

bool QuorvelAudioProcessor::handlePatchDumpReply (const juce::MidiMessage& message)
{
    return storePatchDumpReply (message.getRawData(), (std::size_t) juce::jmax (0, message.getRawDataSize()),
                                restoreGeneration.load());
}

// A reply that arrived before a restore never replaces one that arrived after it, such as the answer to its request.
bool QuorvelAudioProcessor::storePatchDumpReply (const std::uint8_t* data, std::size_t size, std::uint64_t generation)
{
    if (! isPatchDumpReply (data, size))
        return false;

    auto dump = unpackPatchDumpReply (data, size);

    if (dump.size() >= minPatchDumpSize)
    {
        const juce::ScopedLock lock (dumpLock);

        if (! pendingDump.has_value() || pendingDump->generation <= generation)
            pendingDump = ReceivedDump { std::move (dump), generation };
    }

    return true;
}

void QuorvelAudioProcessor::applyPatchDump (const std::vector<std::uint8_t>& dump)
{
    applyPatchDump (dump, restoreGeneration.load());
}

// Runs on the message thread. Sending stays suppressed throughout, so the patch is not echoed back.
void QuorvelAudioProcessor::applyPatchDump (const std::vector<std::uint8_t>& dump, std::uint64_t generation)
{
    DumpParameterValues values;

    for (std::size_t i = 0; i < patchDumpLayout.size(); ++i)
        if (const auto value = patchDumpFieldValue (dump, patchDumpLayout[i]))
            values[i] = (float) juce::jlimit (0, 127, *value);

    setDumpParameters (values, generation);
    setRestoredValuesIfOverwritten();
}

// Message thread. Stops at the first field after a restore began. Why no value from before a restore outlasts it: a set
// can land after the restore's own write of its parameter only if its check passed before the restore moved the
// generation on; its application was then running when the restore looked at dumpApplications, so the restore sets its
// values again as it ends. A set that lands later still is followed by the end of its application, which sees the
// generation moved on and sets the restored values itself once no restore runs (at once, or at the next tick). A dump
// stamped before the restore stops at its first field, and the old port's last delivery ends before the restore drops
// what is pending.
void QuorvelAudioProcessor::setDumpParameters (const DumpParameterValues& values, std::uint64_t generation)
{
    const ScopedCount suppression (suppressMidiSend);
    std::size_t fieldsSet = 0;

    {
        const ScopedCount application (dumpApplications);

        for (; fieldsSet < values.size(); ++fieldsSet)
        {
            if (restoreGeneration.load() != generation)
                break;

            if (betweenDumpCheckAndSet != nullptr)
                betweenDumpCheckAndSet (fieldsSet);

            setDumpParameter (fieldsSet, values[fieldsSet]);
        }
    }

    if (fieldsSet > 0 && restoreGeneration.load() != generation)
        restoredValuesOverwritten = true;
}

void QuorvelAudioProcessor::setDumpParameter (std::size_t field, std::optional<float> value)
{
    auto* parameter = parameters.getParameter (patchDumpLayout[field].parameterId);

    if (value.has_value() && parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
}

// Message thread: after an application that a restore overlapped, once no restore runs.
void QuorvelAudioProcessor::setRestoredValuesIfOverwritten()
{
    while (activeRestores.load() == 0 && restoredValuesOverwritten.exchange (false))
    {
        DumpParameterValues values;
        std::uint64_t generation = 0;

        {
            const juce::ScopedLock lock (dumpLock);
            values = restoredDumpValues;
            generation = restoredDumpValuesGeneration;
        }

        setDumpParameters (values, generation);
    }
}

// The child the parameter tree takes for each parameter a state names: the last one whose id is the parameter's. An id
// that is not text (binary data) never names one.
QuorvelAudioProcessor::ParameterChildren QuorvelAudioProcessor::parameterChildrenOf (const juce::ValueTree& state) const
{
    ParameterChildren children;
    children.reserve ((size_t) getParameters().size());

    for (const auto* parameter : getParameters())
        children.emplace_back (dynamic_cast<const juce::RangedAudioParameter*> (parameter), std::nullopt);

    for (const auto& child : state)
        if (const auto& id = child.getProperty (idProperty); id.isString())
            if (const auto parameter = parametersById.find (id.toString().toRawUTF8()); parameter != parametersById.end())
                children[(size_t) parameter->second->getParameterIndex()].second = child;

    return children;
}

/** What the next save of a restored state writes at most: the state as read, with the engine's own settings written at
    their longest, in place or added: on the root the port and the channel, and for each parameter its value in the child
    the parameter tree takes, or a child of its own. No later save of the state writes more, nor does a save of a state
    restored from such a save; so every save of a state restored within the limits is restored again. */
StateBlockSize QuorvelAudioProcessor::largestSaveOf (const juce::ValueTree& state, StateBlockSize size, const ParameterChildren& children) const
{
    const auto grow = [&size] (int longest, int current) { size.textBytes += std::max (0, longest - current); };
    const auto mostOnOneElement = [&size] (int attributes) { size.attributesOnEachElement = std::max (size.attributesOnEachElement, attributes); };

    auto rootAttributes = state.getNumProperties();

    for (const auto& [name, longestValue] : { std::pair { "midiOutput", writtenLongestTextBytes (maxPortIdentifierLength) },
                                              std::pair { "midiChannel", 2 } })
    {
        const auto longest = writtenAttributeLength (name, {}) + longestValue;

        if (state.hasProperty (name))
        {
            grow (longest, writtenAttributeLength (name, state[name]));
        }
        else
        {
            grow (longest, 0);
            ++size.attributes;
            ++rootAttributes;
        }
    }

    mostOnOneElement (rootAttributes);

    if (state.getNumChildren() == 0)
        grow ((int) std::strlen ("></>") + (int) stateType.toString().getNumBytesAsUTF8(), (int) std::strlen ("/>"));

    const auto longestValue = writtenAttributeLength (valueProperty, {}) + longestWrittenNumber;

    for (const auto& [parameter, child] : children)
    {
        if (! child.has_value())
        {
            grow ((int) std::strlen ("<PARAM/>") + writtenAttributeLength (idProperty, parameter->paramID) + longestValue, 0);
            size.elements += 1;
            size.attributes += 2;
        }
        else if (child->hasProperty (valueProperty))
        {
            grow (longestValue, writtenAttributeLength (valueProperty, (*child)[valueProperty]));
        }
        else
        {
            grow (longestValue, 0);
            size.attributes += 1;
            mostOnOneElement (child->getNumProperties() + 1);
        }
    }

    return size;
}

// Read the way the parameter tree reads a state: its child's value, or the parameter's default where it has none or the
// state holds no child for it.
QuorvelAudioProcessor::DumpParameterValues QuorvelAudioProcessor::dumpParameterValuesIn (const ParameterChildren& children) const
{
    DumpParameterValues values;

    for (std::size_t i = 0; i < patchDumpLayout.size(); ++i)
    {
        if (const auto found = parametersById.find (patchDumpLayout[i].parameterId); found != parametersById.end())
        {
            const auto& [parameter, child] = children[(size_t) found->second->getParameterIndex()];
            const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
            values[i] = child.has_value() ? (float) child->getProperty (valueProperty, defaultValue) : defaultValue;
        }
    }

    return values;
}

//==============================================================================
int QuorvelAudioProcessor::getCurrentPresetBank() const
{
    return juce::roundToInt (parameters.getRawParameterValue (presetBankId)->load());
}

int QuorvelAudioProcessor::getCurrentPresetProgram() const
{
    return juce::roundToInt (parameters.getRawParameterValue (presetProgramId)->load());
}

juce::String QuorvelAudioProcessor::getPresetDisplayText() const
{
    return presetLabel (getCurrentPresetBank(), getCurrentPresetProgram());
}

juce::String QuorvelAudioProcessor::getMidiOutputName() const
{
    const juce::ScopedLock lock (deviceLock);
    return outputDevice != nullptr ? outputDevice->getName() : juce::String (hostMidiOnlyName);
}

juce::String QuorvelAudioProcessor::getMidiOutputIdentifier() const
{
    const juce::ScopedLock lock (deviceLock);
    return outputDeviceIdentifier;
}

//==============================================================================
void QuorvelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (suppressMidiSend.load() > 0)
        return;

    // Every preset change, whoever makes it, selects the preset on the synthesizer and asks for its patch.
    if (parameterID == presetBankId || parameterID == presetProgramId)
    {
        sendBankAndProgram();
        requestPatchDump();
        return;
    }

    if (const auto* row = findCcParameter (parameterID.toRawUTF8()))
        sendMidi (makeParameterControlChange (*row, newValue, midiChannel.load()));
}

void QuorvelAudioProcessor::sendAllParameters()
{
    for (const auto& row : ccParameterTable)
        if (const auto* value = parameters.getRawParameterValue (row.parameterId))
            sendMidi (makeParameterControlChange (row, value->load(), midiChannel.load()));
}

//==============================================================================
void QuorvelAudioProcessor::sendBankAndProgram()
{
    const auto channel = midiChannel.load();
    sendMidi (makeBankSelect (getCurrentPresetBank(), channel));
    sendMidi (makeProgramChange (getCurrentPresetProgram(), channel));
}

void QuorvelAudioProcessor::requestPatchDump()
{
    const auto bank = getCurrentPresetBank();
    sendMidi (makePatchDumpRequest (presetIndexOf (bank, getCurrentPresetProgram())));
}

void QuorvelAudioProcessor::stepProgram (int delta)
{
    const auto index = presetIndexAfterStep (presetIndexOf (getCurrentPresetBank(), getCurrentPresetProgram()), delta);
    selectPreset (index / programsPerBank, index % programsPerBank);
}

void QuorvelAudioProcessor::selectPreset (int bank, int program)
{
    bank = juce::jlimit (0, numPresetBanks - 1, bank);
    program = juce::jlimit (0, programsPerBank - 1, program);

    auto* bankParameter = parameters.getParameter (presetBankId);
    auto* programParameter = parameters.getParameter (presetProgramId);

    if (bankParameter == nullptr || programParameter == nullptr)
        return;

    // Set as one gesture without echo: the three messages below announce the preset once.
    {
        const ScopedCount suppression (suppressMidiSend);
        bankParameter->beginChangeGesture();
        programParameter->beginChangeGesture();
        bankParameter->setValueNotifyingHost (bankParameter->convertTo0to1 ((float) bank));
        programParameter->setValueNotifyingHost (programParameter->convertTo0to1 ((float) program));
        programParameter->endChangeGesture();
        bankParameter->endChangeGesture();
    }

    sendBankAndProgram();
    requestPatchDump();
}

//==============================================================================
void QuorvelAudioProcessor::setMidiChannel (int channel)
{
    midiChannel.exchange (juce::jlimit (1, 16, channel));
}

juce::Array<juce::MidiDeviceInfo> QuorvelAudioProcessor::getAvailableMidiOutputs() const
{
    return midiPorts.getAvailableOutputs();
}

bool QuorvelAudioProcessor::setMidiOutput (const juce::String& identifier)
{
    if (writtenCharacterCount (identifier) > maxPortIdentifierLength)
        return false;

    const juce::ScopedLock lock (deviceLock);

    closeMidiPorts();
    return openMidiPorts (identifier);
}

// Called under deviceLock with the ports closed.
bool QuorvelAudioProcessor::openMidiPorts (const juce::String& identifier)
{
    // Stored before opening, so a port that fails to open is still saved and tried again on restore.
    outputDeviceIdentifier = identifier;

    if (identifier.isEmpty())
        return true;

    juce::MidiDeviceInfo outputInfo;

    for (const auto& info : midiPorts.getAvailableOutputs())
    {
        if (info.identifier == identifier)
        {
            outputInfo = info;
            break;
        }
    }

    outputDevice = midiPorts.openOutput (identifier);

    if (outputDevice != nullptr && outputInfo.identifier.isNotEmpty())
    {
        openMatchingMidiInput (outputInfo);
        requestPatchDump();
    }

    return outputDevice != nullptr;
}

// Closing the input port waits for a delivery in progress to end.
void QuorvelAudioProcessor::closeMidiPorts()
{
    const juce::ScopedLock lock (deviceLock);
    inputDevice.reset();
    outputDevice.reset();
}

void QuorvelAudioProcessor::openMatchingMidiInput (const juce::MidiDeviceInfo& outputInfo)
{
    const auto inputs = midiPorts.getAvailableInputs();
    const auto index = findMatchingMidiInput (outputInfo, inputs);

    if (index < 0)
        return;

    inputDevice = midiPorts.openInput (inputs.getReference (index).identifier, *this);

    if (inputDevice != nullptr)
        inputDevice->start();
}

//==============================================================================
namespace
{
// Any negative text means channel 1; skipping it spares the integer parser from negating the lowest int.
int restoredMidiChannel (const juce::var& value)
{
    if (value.isString() && value.toString().trimStart().startsWithChar ('-'))
        return 1;

    return static_cast<int> (value);
}

/** The value to store instead of NaN or an infinity: the range's end for +infinity, its start otherwise, as the integer
    parameters clamp. Nothing for a finite value. */
std::optional<float> finiteReplacementFor (double storedValue, const juce::NormalisableRange<float>& range)
{
    if (std::isfinite (storedValue))
        return std::nullopt;

    return storedValue > 0.0 ? range.end : range.start;
}

// Before the parameter tree takes the state: the on/off parameter would keep a NaN, and the tree keeps the stored text of
// a parameter whose value does not change, which the next save would write again.
template <typename ParameterChildren>
void makeParameterValuesFinite (const ParameterChildren& children)
{
    for (const auto& [parameter, child] : children)
        if (child.has_value())
            if (const auto value = finiteReplacementFor (child->getProperty (valueProperty), parameter->getNormalisableRange()))
                juce::ValueTree (*child).setProperty (valueProperty, *value, nullptr);
}
} // namespace

void QuorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    const auto identifier = getMidiOutputIdentifier();

    state.setProperty ("midiOutput", identifier, nullptr);
    state.setProperty ("midiChannel", midiChannel.load(), nullptr);
    writeStateBlock (state, destData);
}

void QuorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    StateBlockSize size;
    auto state = readStateBlock (data, sizeInBytes, stateType, &size, namesOfTheOwnSettings());

    // A port identifier the engine would not keep is refused with the whole state.
    if (! state.isValid() || writtenCharacterCount (state["midiOutput"].toString()) > maxPortIdentifierLength)
        return;

    const auto parameterChildren = parameterChildrenOf (state);

    // So is a state whose next save could write more than a restore reads.
    if (! isWithinStateBlockLimits (largestSaveOf (state, size, parameterChildren)))
        return;

    makeParameterValuesFinite (parameterChildren);

    // The restored values are not sent; only the patch request of a reopened port follows.
    const ScopedCount suppression (suppressMidiSend);
    const ScopedCount restore (activeRestores);
    const auto generation = ++restoreGeneration;
    const auto restoredValues = dumpParameterValuesIn (parameterChildren);

    {
        const juce::ScopedLock lock (dumpLock);

        if (generation > restoredDumpValuesGeneration)
        {
            restoredDumpValues = restoredValues;
            restoredDumpValuesGeneration = generation;
        }
    }

    const auto overlapsADumpApplication = dumpApplications.load() > 0;

    parameters.replaceState (state);
    setMidiChannel (restoredMidiChannel (state.getProperty ("midiChannel", 1)));

    // The restored state is newer than a dump received before it, the old port's last delivery included; only the answer
    // to the request below may overwrite it. The timer finds the ports closed and reopened at once, as in setMidiOutput.
    {
        const juce::ScopedLock lock (deviceLock);
        closeMidiPorts();

        {
            const juce::ScopedLock dumpScope (dumpLock);
            pendingDump.reset();
        }

        openMidiPorts (state.getProperty ("midiOutput").toString());
    }

    if (overlapsADumpApplication)
        for (std::size_t i = 0; i < restoredValues.size(); ++i)
            setDumpParameter (i, restoredValues[i]);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvelAudioProcessor();
}
