// The built Korvanel.vst3 driven through the VST3 interfaces alone, with the host's own event lists and parameter
// changes: what any VST3 host, JUCE-based or not, exchanges with the plug-in.
#include "engine/CcParameterTable.h"
#include "engine/PatchDump.h"
#include "hosted/RawVst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using namespace rawvst3;

// Shared by every test in the run. It is set by LoadedModuleEnvironment before the first test and
// reset after the last; tests assert it is non-null before use.
std::unique_ptr<Vst3Module> loadedModule;

/** Loads the module named by KORVANEL_VST3 once for the whole run, as a host keeps a module loaded for its instances. */
class LoadedModuleEnvironment final : public testing::Environment
{
public:
    void SetUp() override
    {
        // If the variable is missing, the assertion leaves loadedModule null and each test's own
        // check then fails. Otherwise the path goes through resolveModuleFile before loading.
        const auto* path = std::getenv ("KORVANEL_VST3");
        ASSERT_NE (path, nullptr) << "set KORVANEL_VST3 to the built bundle or its module file";
        loadedModule = std::make_unique<Vst3Module> (resolveModuleFile (path));
    }

    void TearDown() override
    {
        // Unloads the module after all tests, by which time each fixture's TearDown has released
        // its objects.
        loadedModule.reset();
    }
};

// Dereferences without checking, so callers first assert that the module and its factory exist.
IPluginFactory& factory()
{
    return *loadedModule->getFactory();
}

std::vector<PClassInfo> classesOfCategory (const char* category)
{
    std::vector<PClassInfo> classes;

    // Every listed class is queried. Entries whose info cannot be read are skipped, and the
    // category must match exactly as a string.
    for (int32 i = 0; i < factory().countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory().getClassInfo (i, &info) == kResultOk && std::string (info.category) == category)
            classes.push_back (info);
    }

    return classes;
}

/** The normalised value of a whole number in a parameter's range 0..maximum. The plug-in's parameters show hosts no
    steps, so the host divides by the range it knows. */
Vst::ParamValue normalised (int value, int maximum)
{
    // For example, program 42 of 99 gives 0.4242… and bank 2 of 3 gives 0.667.
    return (double) value / (double) maximum;
}

// All bytes are fixed except the two number bytes, which the callers compute from the preset index
// as index & 0x7f and index >> 7.
std::vector<std::uint8_t> dumpRequest (int lowBits, int highBits)
{
    return { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, (std::uint8_t) lowBits, (std::uint8_t) highBits, 0xf7 };
}

struct ProcessingSetup
{
    double sampleRate;
    int32 blockSize;
};

// Three sample rates, each with its own block size. Every parameterised test runs once per entry.
const ProcessingSetup processingSetups[] { { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 1024 } };

// Gives names such as 44100Hz64Samples, used in printed failures and in the instantiated test
// names.
std::string nameOf (const ProcessingSetup& setup)
{
    return std::to_string ((int) setup.sampleRate) + "Hz" + std::to_string (setup.blockSize) + "Samples";
}

// Lets googletest print a setup by that name instead of as raw bytes.
void PrintTo (const ProcessingSetup& setup, std::ostream* stream)
{
    *stream << nameOf (setup);
}

//==============================================================================
/** One plug-in instance set up as a host sets one up: component, its controller, connected, with a component handler. */
class RawVst3Instance : public testing::Test
{
protected:
    // Setup follows a host's order: create and initialise the component, query its audio
    // processor, create and initialise the controller class it names, connect the two both ways,
    // then give the controller a component handler. A failed ASSERT returns early, which is why
    // TearDown checks what was actually set up.
    void SetUp() override
    {
        ASSERT_NE (loadedModule, nullptr);
        ASSERT_NE (loadedModule->getFactory(), nullptr) << loadedModule->getError();

        // Exactly one audio module class is required, so the instance below is unambiguous.
        const auto audioModules = classesOfCategory (kVstAudioEffectClass);
        ASSERT_EQ (audioModules.size(), 1u);

        void* object = nullptr;
        ASSERT_EQ (factory().createInstance (audioModules[0].cid, Vst::IComponent::iid, &object), kResultOk);
        // owned wraps the reference createInstance handed out without adding another, so resetting
        // the IPtr releases the object.
        component = owned (static_cast<Vst::IComponent*> (object));
        ASSERT_EQ (component->initialize (&hostApplication), kResultOk);

        // FUnknownPtr queries the component for IAudioProcessor and is null if it lacks that
        // interface.
        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        ASSERT_TRUE (processor != nullptr);

        TUID controllerClass {};
        ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);
        ASSERT_EQ (factory().createInstance (controllerClass, Vst::IEditController::iid, &object), kResultOk);
        controller = owned (static_cast<Vst::IEditController*> (object));
        ASSERT_EQ (controller->initialize (&hostApplication), kResultOk);

        componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);
        ASSERT_TRUE (componentConnection != nullptr && controllerConnection != nullptr);
        // connected is set only after both directions succeed, so TearDown disconnects only a full
        // connection.
        ASSERT_EQ (componentConnection->connect (controllerConnection), kResultOk);
        ASSERT_EQ (controllerConnection->connect (componentConnection), kResultOk);
        connected = true;

        // componentHandler records the edits the controller reports; the patch-dump test reads
        // them through getEditedValues.
        ASSERT_EQ (controller->setComponentHandler (&componentHandler), kResultOk);
    }

    void TearDown() override
    {
        // TearDown works in reverse of setup: stop processing and deactivate, disconnect, detach
        // the handler, terminate controller and component, then drop the pointers. Each step is
        // guarded because setup may have stopped part-way.
        if (processing)
        {
            EXPECT_EQ (processor->setProcessing (false), kResultOk);
            EXPECT_EQ (component->setActive (false), kResultOk);
        }

        if (connected)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
        }

        if (component != nullptr)
            component->terminate();

        // The references are dropped here, while the module is still loaded, so the objects are
        // destroyed before the environment unloads it.
        componentConnection = nullptr;
        controllerConnection = nullptr;
        controller = nullptr;
        processor = nullptr;
        component = nullptr;
    }

    /** Arranges and activates the buses, then starts processing; every step must succeed. */
    void startProcessing (const ProcessingSetup& setup)
    {
        // Stored for processBlock, which sizes every block to it.
        blockSize = setup.blockSize;

        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        // No audio inputs and one stereo output, matching the buses the plug-in offers.
        ASSERT_EQ (processor->setBusArrangements (nullptr, 0, &stereo, 1), kResultOk);
        ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
        ASSERT_EQ (component->activateBus (Vst::kEvent, Vst::kInput, 0, true), kResultOk);
        ASSERT_EQ (component->activateBus (Vst::kEvent, Vst::kOutput, 0, true), kResultOk);

        // setupProcessing comes before setActive, and setProcessing after it, as VST3 requires.
        // processing is set only once all three succeed, so TearDown undoes them.
        Vst::ProcessSetup processSetup { Vst::kRealtime, Vst::kSample32, setup.blockSize, setup.sampleRate };
        ASSERT_EQ (processor->setupProcessing (processSetup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        ASSERT_EQ (processor->setProcessing (true), kResultOk);
        processing = true;

        // The transport plays at 120 bpm in 4/4, starting at time 0.
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = setup.sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
    }

    /** Processes one block with the queued input events and parameter changes; returns what the plug-in put out. */
    std::vector<std::string> processBlock()
    {
        std::vector<float> left ((std::size_t) blockSize, 0.5f), right ((std::size_t) blockSize, 0.5f);
        float* channels[] { left.data(), right.data() };

        Vst::AudioBusBuffers output;
        output.numChannels = 2;
        output.channelBuffers32 = channels;

        // Output lists are cleared before the call so the result holds only this block's output.
        // Input lists are cleared after it so each queued event or change reaches exactly one
        // block.
        outputEvents.clear();
        outputChanges.clear();

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
        data.processContext = &context;

        // A failing process call is recorded, but the block's output is still returned.
        EXPECT_EQ (processor->process (data), kResultOk);

        // Both time positions advance by one block, as a playing transport does.
        context.projectTimeSamples += blockSize;
        context.continousTimeSamples += blockSize;
        inputEvents.clear();
        inputChanges.clear();

        // describe turns each event into text such as "note on ch0 48 @0", so whole outputs
        // compare with EXPECT_EQ.
        return describe (outputEvents.getEvents());
    }

    /** The controller's parameter identifiers by title, as a host finds them. */
    std::map<std::string, Vst::ParamID> parametersByTitle()
    {
        std::map<std::string, Vst::ParamID> parameters;

        // Parameters whose info cannot be read are skipped. If two share a title, emplace keeps
        // the first.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk)
                parameters.emplace (toAscii (info.title), info.id);
        }

        return parameters;
    }

    Vst::ParamID parameterTitled (const std::string& title)
    {
        const auto parameters = parametersByTitle();
        const auto found = parameters.find (title);

        // A missing title fails the test and returns kNoParamId so the caller can carry on.
        if (found == parameters.end())
        {
            ADD_FAILURE() << "the controller has no parameter titled " << title;
            return Vst::kNoParamId;
        }

        return found->second;
    }

    // hostApplication is passed to both initialize calls. The event and parameter-change lists are
    // the ones every processBlock call hands to the plug-in.
    HostApplication hostApplication;
    ComponentHandler componentHandler;
    EventList inputEvents, outputEvents;
    ParameterChanges inputChanges, outputChanges;
    Vst::ProcessContext context {};
    int32 blockSize = 0;

    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
    // These flags record how far setup got, so TearDown undoes only those steps.
    bool connected = false, processing = false;
};

//==============================================================================
class RawVst3Processing : public RawVst3Instance,
                          public testing::WithParamInterface<ProcessingSetup>
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE stops here when the base setup failed, rather than starting
        // processing on a half-made instance.
        ASSERT_NO_FATAL_FAILURE (RawVst3Instance::SetUp());
        ASSERT_NO_FATAL_FAILURE (startProcessing (GetParam()));
    }
};

struct PresetChoice
{
    const char* name;
    int bank;
    int program;
    int requestLowBits;
    int requestHighBits;
};

void PrintTo (const PresetChoice& choice, std::ostream* stream)
{
    *stream << choice.name;
}

// The request bits are the preset index bank*100+program split into seven-bit parts: A42 is 42 =
// 0x2a,0x00; B27 is 127 = 0x7f,0x00; B28 is 128 = 0x00,0x01; D99 is 399 = 3*128+15 = 0x0f,0x03.
// B27 and B28 straddle the carry into the high bits.
const PresetChoice presetChoices[] {
    { "A42", 0, 42, 0x2a, 0x00 },
    { "B27", 1, 27, 0x7f, 0x00 },
    { "B28", 1, 28, 0x00, 0x01 },
    { "D99", 3, 99, 0x0f, 0x03 },
};

class RawVst3PresetChoice : public RawVst3Instance,
                            public testing::WithParamInterface<std::tuple<ProcessingSetup, PresetChoice>>
{
protected:
    // Only the processing setup is used here; the test body reads the preset choice.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RawVst3Instance::SetUp());
        ASSERT_NO_FATAL_FAILURE (startProcessing (std::get<0> (GetParam())));
    }
};
} // namespace

//==============================================================================
TEST (RawVst3Factory, ListsOneAudioModuleNamedKorvanelWithItsController)
{
    // This test needs no instance and reads only what the factory publishes.
    ASSERT_NE (loadedModule, nullptr);
    ASSERT_NE (loadedModule->getFactory(), nullptr) << loadedModule->getError();

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (factory().getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Nembrit");

    // Exactly one audio module and one controller class must be listed.
    const auto audioModules = classesOfCategory (kVstAudioEffectClass);
    ASSERT_EQ (audioModules.size(), 1u);
    EXPECT_STREQ (audioModules[0].name, "Korvanel");
    EXPECT_EQ (classesOfCategory (kVstComponentControllerClass).size(), 1u);
}

TEST_F (RawVst3Instance, OffersOneEventBusEachWayAndOneStereoOutput)
{
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);

    Vst::BusInfo bus {};
    ASSERT_EQ (component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ (bus.channelCount, 2);

    // Both event buses must be main buses carrying event media.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        ASSERT_EQ (component->getBusInfo (Vst::kEvent, direction, 0, bus), kResultOk);
        EXPECT_EQ (bus.mediaType, Vst::kEvent);
        EXPECT_EQ (bus.busType, Vst::kMain);
    }
}

TEST_P (RawVst3PresetChoice, PutsOutBankSelectProgramChangeAndOneWholeDumpRequest)
{
    const auto& choice = std::get<1> (GetParam());
    const auto presetBank = parameterTitled ("Preset Bank");
    const auto presetProgram = parameterTitled ("Preset Program");

    // Before any change nothing is put out, so everything later comes from the preset parameters.
    EXPECT_TRUE (processBlock().empty());

    // For banks other than 0, the bank alone is changed first.
    if (choice.bank != 0)
    {
        // The bank alone is a preset choice too: its first program.
        const auto index = choice.bank * 100;
        // For example, bank 1 gives index 100. The expected output is bank select 1, program
        // change 0, and a request carrying 100 & 0x7f = 0x64 and 100 >> 7 = 0.
        inputChanges.add (presetBank, 0, normalised (choice.bank, 3));
        EXPECT_EQ (processBlock(), (std::vector<std::string> { describeLegacyCc (0, 32, choice.bank),
                                                               describeLegacyCc (0, Vst::kCtrlProgramChange, 0),
                                                               describeSysEx (dumpRequest (index & 0x7f, index >> 7)) }));
    }

    // Changing the program within the chosen bank puts out the whole triple again, now with the
    // program's number and the request for bank*100+program.
    inputChanges.add (presetProgram, 0, normalised (choice.program, 99));
    EXPECT_EQ (processBlock(),
               (std::vector<std::string> { describeLegacyCc (0, 32, choice.bank),
                                           describeLegacyCc (0, Vst::kCtrlProgramChange, choice.program),
                                           describeSysEx (dumpRequest (choice.requestLowBits, choice.requestHighBits)) }));

    // Nothing is repeated in the following block.
    EXPECT_TRUE (processBlock().empty());
}

INSTANTIATE_TEST_SUITE_P (AtEachRate, RawVst3PresetChoice,
                          testing::Combine (testing::ValuesIn (processingSetups), testing::ValuesIn (presetChoices)),
                          [] (const auto& testCase)
                          {
                              // Names such as 48000Hz512Samples_B28 identify each rate and preset
                              // pair.
                              return nameOf (std::get<0> (testCase.param)) + "_" + std::get<1> (testCase.param).name;
                          });

TEST_P (RawVst3Processing, PatchDumpReplyHandedInAsOneEventSetsTheThirtyNineControls)
{
    // Distinct values for the knobs; the switches on, the three-position lever in the middle.
    std::vector<std::uint8_t> patch (minPatchDumpSize, 0);
    std::map<std::string, int> expectedValues;
    int nextKnobValue = 10;

    for (const auto& field : patchDumpLayout)
    {
        // nextKnobValue rises by 4 before each use, so word fields get 14, 18, 22 and so on.
        // keyboardMode fields get 64 and every other field 127.
        const auto value = field.rule == PatchDumpRule::word           ? (nextKnobValue += 4)
                         : field.rule == PatchDumpRule::keyboardMode   ? 64
                                                                       : 127;
        writePatchDumpField (patch, field, value);

        const auto* control = findCcParameter (field.parameterId);
        ASSERT_NE (control, nullptr) << field.parameterId;
        // Keyed by display name, which the controller also uses as the parameter title.
        expectedValues[control->displayName] = value;
    }

    // A smaller map would mean two fields reached controls with the same display name.
    ASSERT_EQ (expectedValues.size(), numPatchDumpFields);

    const auto reply = packPatchDumpReply (patch);
    // The reply must be one complete system exclusive message, F0 to F7.
    ASSERT_EQ (reply.front(), 0xf0);
    ASSERT_EQ (reply.back(), 0xf7);

    std::map<std::string, Vst::ParamID> controls;
    const auto parameters = parametersByTitle();

    for (const auto& [title, value] : expectedValues)
    {
        const auto found = parameters.find (title);
        ASSERT_NE (found, parameters.end()) << title;
        // Each control must start more than 1e-3 away from the patch's value, or the later check
        // could pass without the dump being applied.
        ASSERT_GT (std::abs (controller->getParamNormalized (found->second) - normalised (value, 127)), 1.0e-3)
            << title << " already shows the patch's value";
        controls[title] = found->second;
    }

    const auto controllerShowsThePatch = [&]
    {
        return std::all_of (expectedValues.begin(), expectedValues.end(), [&] (const auto& expected)
        {
            const auto shown = controller->getParamNormalized (controls.at (expected.first));
            return std::abs (shown - normalised (expected.second, 127)) < 1.0e-6;
        });
    };

    // The host's own event goes back out as it came in, F0 to F7 at its sample position.
    const auto sampleOffset = blockSize / 2;
    inputEvents.addSysEx (reply, sampleOffset);
    EXPECT_EQ (processBlock(), std::vector<std::string> { describeSysEx (reply, sampleOffset) });

    // The engine applies the dump from its 5 ms timer on the plug-in's message thread (the module's own thread on Linux,
    // the thread that created the plug-in on Windows): keep processing and serving host messages until the controller
    // shows it.
    std::vector<std::string> laterOutput;
    // A 10-second wall-clock deadline bounds the wait. Blocks keep being processed meanwhile, and
    // all their output is kept for the final check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! controllerShowsThePatch() && std::chrono::steady_clock::now() < deadline)
    {
        const auto output = processBlock();
        laterOutput.insert (laterOutput.end(), output.begin(), output.end());
        // Pending host messages are served between blocks while the plug-in's timer works.
        dispatchPendingHostMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // The edits are read once, after the wait. Each control must appear exactly once, carrying the
    // patch's value.
    const auto editedValues = componentHandler.getEditedValues();

    for (const auto& [title, value] : expectedValues)
    {
        const auto id = controls.at (title);
        EXPECT_NEAR (controller->getParamNormalized (id), normalised (value, 127), 1.0e-6) << title;

        ASSERT_EQ (editedValues.count (id), 1u) << title << " was not reported to the host through performEdit";
        EXPECT_NEAR (editedValues.at (id), normalised (value, 127), 1.0e-6) << title;
    }

    // A received patch is not sent back as control changes.
    const auto lastOutput = processBlock();
    laterOutput.insert (laterOutput.end(), lastOutput.begin(), lastOutput.end());
    EXPECT_EQ (laterOutput, std::vector<std::string>());
}

// A host's NaN for the switch, handed in with a block while its transport plays, leaves the sequencer off; the switch set
// on afterwards plays the step's note, so the silence is the switch's.
TEST_P (RawVst3Processing, SequencerSwitchSetToNaNWhileTheTransportPlaysPlaysNoNote)
{
    const auto sequencerSwitch = parameterTitled ("Sequencer Enabled");
    // Marks the musical position valid and sets it to 0.
    context.state |= Vst::ProcessContext::kProjectTimeMusicValid;
    context.projectTimeMusic = 0.0;

    // The NaN arrives at sample 0 of the first block, and two blocks must then pass with no
    // output.
    inputChanges.add (sequencerSwitch, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (processBlock(), std::vector<std::string>());
    EXPECT_EQ (processBlock(), std::vector<std::string>());

    // With the same transport, setting the switch to 1.0 brings the note on at sample 0.
    inputChanges.add (sequencerSwitch, 0, 1.0);
    EXPECT_EQ (processBlock(), std::vector<std::string> { "note on ch0 48 @0" });
}

INSTANTIATE_TEST_SUITE_P (AtEachRate, RawVst3Processing, testing::ValuesIn (processingSetups),
                          [] (const auto& testCase) { return nameOf (testCase.param); });

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // googletest takes ownership of the environment and runs its SetUp before the first test and
    // its TearDown after the last.
    testing::AddGlobalTestEnvironment (new LoadedModuleEnvironment());
    return RUN_ALL_TESTS();
}
