#include "engine/QuorvelAudioProcessor.h"

namespace
{
const juce::Identifier stateType { "PRO800State" };

constexpr const char* presetBankId = "preset_bank";
constexpr const char* presetProgramId = "preset_program";

template <typename Function>
void forEachListenedParameter (Function&& function)
{
    for (const auto& row : ccParameterTable)
        function (juce::String (row.parameterId));

    function (juce::String (presetBankId));
    function (juce::String (presetProgramId));
}
} // namespace

//==============================================================================
QuorvelAudioProcessor::QuorvelAudioProcessor (MidiPortSystem& portSystem)
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout()),
      midiPorts (portSystem)
{
    forEachListenedParameter ([this] (const juce::String& id) { parameters.addParameterListener (id, this); });
    startTimer (5);
}

QuorvelAudioProcessor::~QuorvelAudioProcessor()
{
    stopTimer();
    forEachListenedParameter ([this] (const juce::String& id) { parameters.removeParameterListener (id, this); });
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorvelAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : ccParameterTable)
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { row.parameterId, 1 }, row.displayName, 0, 127, 0));

    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { presetBankId, 1 }, "Preset Bank", 0, 3, 0));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { presetProgramId, 1 }, "Preset Program", 0, 99, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "seq_enabled", 1 }, "Sequencer Enabled", false));

    for (int step = 1; step <= 16; ++step)
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "seq_step_" + juce::String (step), 1 },
                                                               "Sequencer Step " + juce::String (step), 24, 96, 48));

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
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void QuorvelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    samplesUntilNextStep = 0.0;
    currentStep = -1;
    lastPlayedStep = -1;
    soundingNote = -1;
}

void QuorvelAudioProcessor::releaseResources() {}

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

template <typename SampleType>
void QuorvelAudioProcessor::processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

//==============================================================================
void QuorvelAudioProcessor::parameterChanged (const juce::String&, float) {}
void QuorvelAudioProcessor::timerCallback() {}
void QuorvelAudioProcessor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) {}

void QuorvelAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void QuorvelAudioProcessor::setStateInformation (const void*, int) {}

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
    return juce::String::charToString (static_cast<juce::juce_wchar> ('A' + getCurrentPresetBank()))
         + "-" + juce::String (getCurrentPresetProgram()).paddedLeft ('0', 2);
}

juce::String QuorvelAudioProcessor::getMidiOutputName() const
{
    const juce::ScopedLock lock (deviceLock);
    return outputDevice != nullptr ? outputDevice->getName() : juce::String ("Host MIDI only");
}

juce::String QuorvelAudioProcessor::getMidiOutputIdentifier() const
{
    const juce::ScopedLock lock (deviceLock);
    return outputDeviceIdentifier;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvelAudioProcessor();
}
