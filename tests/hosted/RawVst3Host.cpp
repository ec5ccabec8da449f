/*
 * Loads a VST3 module and supplies the host-side objects a plug-in talks to. resolveModuleFile
 * turns a bundle folder into the platform's module file. Vst3Module loads that library, calls its
 * entry function and then GetPluginFactory, and its destructor undoes these steps in reverse. The
 * handler, event list and parameter-change objects collect what the plug-in or the test adds; the
 * handler's map is guarded by a mutex. The describe functions turn events into one-line text so
 * tests can compare them as strings.
 */
#include "hosted/RawVst3Host.h"

#include <algorithm>
#include <cstdio>

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace rawvst3
{
namespace
{
#if defined (_WIN32)
// resolveModuleFile joins this folder and suffix as Contents/<folder>/<stem><suffix>.
constexpr const char* moduleFolder = "x86_64-win";
constexpr const char* moduleSuffix = ".vst3";
#elif defined (__aarch64__)
constexpr const char* moduleFolder = "aarch64-linux";
constexpr const char* moduleSuffix = ".so";
#else
constexpr const char* moduleFolder = "x86_64-linux";
constexpr const char* moduleSuffix = ".so";
#endif

using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

#if defined (_WIN32)
using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();

// The handle is kept as void* so Vst3Module holds one handle type on every platform.
void* loadLibrary (const std::filesystem::path& file)  { return (void*) LoadLibraryW (file.wstring().c_str()); }
void unloadLibrary (void* library)                     { FreeLibrary ((HMODULE) library); }
std::string loadError (const std::filesystem::path& file)
{
    // The constructor calls this right after LoadLibraryW fails, so GetLastError still holds that
    // failure's code.
    return file.string() + ": LoadLibraryW failed with error " + std::to_string (GetLastError());
}

template <typename Function>
Function findFunction (void* library, const char* name)
{
    return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress ((HMODULE) library, name)));
}
#else
using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();

// RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at its first
// call.
void* loadLibrary (const std::filesystem::path& file)  { return dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL); }
void unloadLibrary (void* library)                     { dlclose (library); }
std::string loadError (const std::filesystem::path& file)
{
    // dlerror is null when no error is recorded; the generic text is used then.
    const auto* text = dlerror();
    return text != nullptr ? text : file.string() + ": dlopen failed";
}

template <typename Function>
Function findFunction (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}
#endif

// Hex bytes separated by single spaces, e.g. {0xF0, 0x7D} gives "F0 7D"; an empty range gives "".
// Four chars fit a space, two digits and the terminator.
std::string hexBytes (const std::uint8_t* bytes, std::size_t size)
{
    std::string text;

    for (std::size_t i = 0; i < size; ++i)
    {
        char digits[4];
        std::snprintf (digits, sizeof (digits), i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }

    return text;
}

// The shared suffix of every description, e.g. 0 gives " @0".
std::string at (int32 sampleOffset)  { return " @" + std::to_string (sampleOffset); }
} // namespace

//==============================================================================
std::filesystem::path resolveModuleFile (const std::filesystem::path& bundleOrModule)
{
    // Paths such as "Korvanel.vst3/Contents/x86_64-linux/../.." name the bundle only once the dots are resolved.
    auto path = bundleOrModule.lexically_normal();

    // A trailing separator leaves an empty filename; dropping it lets stem() below see the bundle
    // name, so "Synth.vst3/" becomes "Synth.vst3".
    if (! path.has_filename())
        path = path.parent_path();

    // A file, or a path that does not exist, is returned unchanged.
    if (! std::filesystem::is_directory (path))
        return path;

    // E.g. "Synth.vst3" on x86_64 Linux gives "Synth.vst3/Contents/x86_64-linux/Synth.so".
    return path / "Contents" / moduleFolder / (path.stem().string() + moduleSuffix);
}

Vst3Module::Vst3Module (const std::filesystem::path& moduleFile)
{
    // On failure factory stays null and entered stays false, so the destructor has nothing to
    // release or exit.
    library = loadLibrary (moduleFile);

    if (library == nullptr)
    {
        error = loadError (moduleFile);
        return;
    }

   #if defined (_WIN32)
    // InitDll is optional for a Windows module; when it is there, it runs before anything else.
    if (auto initDll = findFunction<InitDllFunction> (library, "InitDll"))
        entered = initDll();
    else
        entered = true;
   #else
    // ModuleEntry gets the library handle. When it is absent, entered stays false and the error is
    // set here.
    if (auto moduleEntry = findFunction<ModuleEntryFunction> (library, "ModuleEntry"))
        entered = moduleEntry (library);
    else
        error = "the module has no ModuleEntry";
   #endif

    // Returning before GetPluginFactory means no factory is taken from a module whose entry
    // failed.
    if (! entered)
    {
        if (error.empty())
            error = "the module's entry call failed";

        return;
    }

    if (auto getFactory = findFunction<GetFactoryFunction> (library, "GetPluginFactory"))
        factory = getFactory();

    // Covers both a missing symbol and a null return.
    if (factory == nullptr)
        error = "GetPluginFactory is missing or returned no factory";
}

Vst3Module::~Vst3Module()
{
    // The factory is released before the module's exit call and the unload, because its code lives
    // in the library.
    if (factory != nullptr)
        factory->release();

    if (entered)
    {
       #if defined (_WIN32)
        if (auto exitDll = findFunction<ExitDllFunction> (library, "ExitDll"))
            exitDll();
       #else
        if (auto moduleExit = findFunction<ModuleExitFunction> (library, "ModuleExit"))
            moduleExit();
       #endif
    }

    if (library != nullptr)
        unloadLibrary (library);
}

//==============================================================================
tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    // The buffer is zeroed first, so the copied name, far shorter than 128, ends terminated. Each
    // char is widened to TChar.
    const std::string hostName = "Korvanel raw VST3 test host";
    std::fill (name, name + 128, Vst::TChar (0));
    std::copy (hostName.begin(), hostName.end(), name);
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** object)
{
    *object = nullptr;
    // The host creates no objects for the plug-in; the out-pointer is still cleared.
    return kNotImplemented;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    // The mutex guards the map shared with getEditedValues. A later edit of the same id replaces
    // the earlier value.
    const std::lock_guard<std::mutex> guard (lock);
    editedValues[id] = valueNormalized;
    return kResultOk;
}

std::map<Vst::ParamID, Vst::ParamValue> ComponentHandler::getEditedValues() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Returns a copy taken under the lock, so callers read it without holding the mutex.
    return editedValues;
}

//==============================================================================
int32 PLUGIN_API EventList::getEventCount()
{
    return (int32) events.size();
}

tresult PLUGIN_API EventList::getEvent (int32 index, Vst::Event& event)
{
    // Out-of-range indices, including negative ones, are rejected before the unsigned cast.
    if (index < 0 || (std::size_t) index >= events.size())
        return kInvalidArgument;

    event = events[(std::size_t) index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Vst::Event& event)
{
    // The event is copied so the caller's event is left untouched.
    auto copy = event;

    // The plug-in's bytes are only valid until its next process call.
    if (copy.type == Vst::Event::kDataEvent)
    {
        // deque::emplace_back leaves existing elements in place, so the byte pointers stored in
        // earlier events stay valid.
        const auto& block = dataBlocks.emplace_back (copy.data.bytes, copy.data.bytes + copy.data.size);
        copy.data.bytes = block.data();
    }

    events.push_back (copy);
    return kResultOk;
}

// addEvent copies the bytes, so the message need not outlive this call.
void EventList::addSysEx (const std::vector<std::uint8_t>& message, int32 sampleOffset)
{
    Vst::Event event {};
    event.busIndex = 0;
    event.sampleOffset = sampleOffset;
    event.type = Vst::Event::kDataEvent;
    event.data.type = Vst::DataEvent::kMidiSysEx;
    event.data.size = (uint32) message.size();
    event.data.bytes = message.data();
    addEvent (event);
}

void EventList::clear()
{
    events.clear();
    // Events and the blocks their pointers refer to are cleared together, so no stored event
    // points at freed bytes.
    dataBlocks.clear();
}

//==============================================================================
int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return (int32) points.size();
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || (std::size_t) index >= points.size())
        return kInvalidArgument;

    sampleOffset = points[(std::size_t) index].sampleOffset;
    value = points[(std::size_t) index].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // The new point's index is the list size before the push. Points are kept in adding order,
    // unsorted, with no merging of equal offsets.
    index = (int32) points.size();
    points.push_back ({ sampleOffset, value });
    return kResultOk;
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return (int32) queues.size();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || (std::size_t) index >= queues.size())
        return nullptr;

    return &queues[(std::size_t) index];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Linear search keeps one queue per parameter id. The deque keeps pointers handed out earlier
    // valid as queues are added.
    for (std::size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    }

    index = (int32) queues.size();
    return &queues.emplace_back (id);
}

void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    int32 index = 0;

    // index is first set to the queue's position and then reused as the out-argument of addPoint.
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (sampleOffset, value, index);
}

void ParameterChanges::clear()
{
    queues.clear();
}

//==============================================================================
std::string describeSysEx (const std::vector<std::uint8_t>& bytes, int32 sampleOffset)
{
    // E.g. bytes {0xF0, 0xF7} at offset 0 give "sysex F0 F7 @0".
    return "sysex " + hexBytes (bytes.data(), bytes.size()) + at (sampleOffset);
}

std::string describeLegacyCc (int channel, int controlNumber, int value, int32 sampleOffset)
{
    return "cc ch" + std::to_string (channel) + " #" + std::to_string (controlNumber) + " = " + std::to_string (value)
         + at (sampleOffset);
}

std::string describe (const Vst::Event& event)
{
    switch (event.type)
    {
        case Vst::Event::kDataEvent:
            // System-exclusive data is shown byte by byte; other data types only by their type
            // number.
            if (event.data.type == Vst::DataEvent::kMidiSysEx)
                return describeSysEx ({ event.data.bytes, event.data.bytes + event.data.size }, event.sampleOffset);

            return "data of type " + std::to_string (event.data.type) + at (event.sampleOffset);

        case Vst::Event::kLegacyMIDICCOutEvent:
            return describeLegacyCc (event.midiCCOut.channel, event.midiCCOut.controlNumber, event.midiCCOut.value,
                                     event.sampleOffset);

        case Vst::Event::kNoteOnEvent:
            return "note on ch" + std::to_string (event.noteOn.channel) + " " + std::to_string (event.noteOn.pitch)
                 + at (event.sampleOffset);

        case Vst::Event::kNoteOffEvent:
            return "note off ch" + std::to_string (event.noteOff.channel) + " " + std::to_string (event.noteOff.pitch)
                 + at (event.sampleOffset);

        default:
            // Any other event type is shown by its type number and offset.
            return "event of type " + std::to_string (event.type) + at (event.sampleOffset);
    }
}

std::vector<std::string> describe (const std::vector<Vst::Event>& events)
{
    std::vector<std::string> lines;

    for (const auto& event : events)
        lines.push_back (describe (event));

    return lines;
}

std::string toAscii (const Vst::TChar* text)
{
    std::string result;

    // Reads up to the terminating zero, which the input must have. Code units of 0x80 or above
    // become '?'.
    for (; *text != 0; ++text)
        result += *text < 0x80 ? (char) *text : '?';

    return result;
}

void dispatchPendingHostMessages()
{
   #if defined (_WIN32)
    MSG message;

    // Drains every queued message for this thread without waiting. On other platforms the function
    // does nothing.
    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
   #endif
}
} // namespace rawvst3
