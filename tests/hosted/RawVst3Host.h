#pragma once

// The host's side of the VST3 interfaces, written against the SDK's headers alone: a module loader and the objects a
// host hands to a plug-in (host context, component handler, event lists, parameter changes).

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace rawvst3
{
using namespace Steinberg;

/** The module file inside a VST3 bundle folder for this platform; a path to a file is returned as it is. */
std::filesystem::path resolveModuleFile (const std::filesystem::path& bundleOrModule);

/** A loaded VST3 module: the shared library, its entry call and its factory, released and unloaded in reverse. */
class Vst3Module
{
public:
    explicit Vst3Module (const std::filesystem::path& moduleFile);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** Null when loading failed; getError() then says why. */
    IPluginFactory* getFactory() const noexcept  { return factory; }
    const std::string& getError() const noexcept  { return error; }

private:
    void* library = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    std::string error;
};

//==============================================================================
/** A host object that lives as long as the test keeps it: the plug-in's references are counted, never owning. */
template <typename Interface>
class HostObject : public Interface
{
public:
    HostObject() = default;
    HostObject (const HostObject&) = delete;
    HostObject& operator= (const HostObject&) = delete;
    virtual ~HostObject() = default;

    tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
    {
        if (FUnknownPrivate::iidEqual (requested, Interface::iid) || FUnknownPrivate::iidEqual (requested, FUnknown::iid))
        {
            this->addRef();
            *object = static_cast<Interface*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override   { return ++references; }
    uint32 PLUGIN_API release() override  { return --references; }

private:
    std::atomic<uint32> references { 1 };
};

class HostApplication final : public HostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (TUID classId, TUID interfaceId, void** object) override;
};

/** Records the last value the controller reported for each parameter through performEdit. */
class ComponentHandler final : public HostObject<Vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override  { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit (Vst::ParamID) override    { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override  { return kResultOk; }

    std::map<Vst::ParamID, Vst::ParamValue> getEditedValues() const;

private:
    mutable std::mutex lock;
    std::map<Vst::ParamID, Vst::ParamValue> editedValues;
};

/** An event list that owns the bytes of its data events, so what a plug-in put out outlives its process call. */
class EventList final : public HostObject<Vst::IEventList>
{
public:
    int32 PLUGIN_API getEventCount() override;
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& event) override;
    tresult PLUGIN_API addEvent (Vst::Event& event) override;

    void addSysEx (const std::vector<std::uint8_t>& message, int32 sampleOffset);
    void clear();

    const std::vector<Vst::Event>& getEvents() const noexcept  { return events; }

private:
    std::vector<Vst::Event> events;
    std::deque<std::vector<std::uint8_t>> dataBlocks;
};

class ParamValueQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue (Vst::ParamID idToUse) : id (idToUse) {}

    Vst::ParamID PLUGIN_API getParameterId() override  { return id; }
    int32 PLUGIN_API getPointCount() override;
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override;

private:
    struct Point { int32 sampleOffset; Vst::ParamValue value; };

    const Vst::ParamID id;
    std::vector<Point> points;
};

class ParameterChanges final : public HostObject<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override;
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

    void add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value);
    void clear();

private:
    std::deque<ParamValueQueue> queues;
};

//==============================================================================
/** One line per event, e.g. "sysex F0 00 ... F7 @0" or "cc ch1 #32 = 1 @0", for comparing what crossed the boundary. */
std::string describe (const Vst::Event& event);
std::vector<std::string> describe (const std::vector<Vst::Event>& events);

/** The description of a system-exclusive data event holding exactly these bytes. */
std::string describeSysEx (const std::vector<std::uint8_t>& bytes, int32 sampleOffset = 0);

/** The description of a legacy controller output event; a program change is control number kCtrlProgramChange. */
std::string describeLegacyCc (int channel, int controlNumber, int value, int32 sampleOffset = 0);

std::string toAscii (const Vst::TChar* text);

/** Hands pending window messages to the plug-in on the calling thread, as a host's message loop does; nothing to do on
    Linux, where the module runs its own message thread while no editor is attached to a host run loop. */
void dispatchPendingHostMessages();
} // namespace rawvst3
