// Saving and restoring the state: a normal one, and for each construct a state may hold its costliest form, as much of it as
// the limits let a restore accept and one step beyond (refused), beside the normal restore.
#include "BenchSupport.h"

#include "engine/QuorvelAudioProcessor.h"
#include "engine/StateBlock.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

namespace
{
/** An engine whose 60 parameters all differ from their defaults, with a chosen port and channel. */
struct FullStateEngine
{
    FullStateEngine()
    {
        for (auto* parameter : engine.getParameters())
            parameter->setValueNotifyingHost (0.37f);

        engine.setMidiChannel (7);
        engine.setMidiOutput (CountingPortSystem::outputIdentifier);
        engine.timerCallback();
    }

    std::string savedText()
    {
        juce::MemoryBlock block;
        engine.getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    CountingPortSystem ports;
    QuorvelAudioProcessor engine { ports };
};

juce::MemoryBlock blockOf (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.size()));
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("\0", 1);
    return block;
}

/** A normal saved text with attributes added to its root and content to the root's end. */
std::string withExtra (const std::string& saved, const std::string& rootAttributes, const std::string& content)
{
    auto text = saved;
    text.insert (text.rfind ("</PRO800State>"), content);
    text.insert (text.find ("<PRO800State ") + 13, rootAttributes);
    return text;
}

/** A normal saved text with one root attribute's value replaced. */
std::string withRootValue (const std::string& saved, const std::string& name, const std::string& value)
{
    auto text = saved;
    const auto start = text.find (" " + name + "=\"") + name.size() + 3;
    text.replace (start, text.find ('"', start) - start, value);
    return text;
}

std::string repeated (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * (size_t) std::max (0, times));

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

/** `count` elements holding `perElement` attributes each (fewer in the last), made by `attribute` from its number there. */
std::string elementsOfAttributes (int count, int perElement, const std::function<std::string (int)>& attribute)
{
    std::string elements;

    for (int i = 0; i < count;)
    {
        elements += "<E";

        for (int onThisElement = 0; onThisElement < perElement && i < count; ++onThisElement, ++i)
            elements += " " + attribute (onThisElement);

        elements += "/>";
    }

    return elements;
}

/** How a shape's text is made from the saved text and a count of its construct. `names` makes the names it adds differ
    from every earlier call's, for the shapes whose cost lies in new names; it is always 8 characters long. */
struct Shape
{
    const char* name;
    std::function<std::string (const std::string& saved, const std::string& names, int count)> text;
    bool addsNames = false;
};

constexpr int perElement = StateBlockLimits::maxAttributesPerElement;

// The costliest form of each construct a state may hold.
const Shape shapes[] {
    { "Normal", [] (const std::string& saved, const std::string&, int) { return saved; } },

    // Elements: empty ones, chains nested as deep as allowed, and children that each set a parameter again.
    { "Elements", [] (const std::string& saved, const std::string&, int count) { return withExtra (saved, {}, repeated ("<E/>", count)); } },
    { "NestedElements", [] (const std::string& saved, const std::string&, int count)
      {
          const auto depth = StateBlockLimits::maxDepth - 1;
          return withExtra (saved, {}, repeated (repeated ("<E>", depth) + repeated ("</E>", depth), count / depth));
      } },
    { "ParameterElements", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, repeated ("<PARAM id=\"osca_freq\" value=\"0\"/><PARAM id=\"osca_freq\" value=\"1\"/>", count / 2));
      } },

    // Attributes: as many as an element holds on each, as text and as empty binary data.
    { "Attributes", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, elementsOfAttributes (count, perElement, [] (int i) { return "a" + std::to_string (i) + "=\"1\""; }));
      } },
    { "BinaryAttributes", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, elementsOfAttributes (count, perElement, [] (int i) { return "base64:a" + std::to_string (i) + "=\"0.\""; }));
      } },

    // Names: new in every restore, as long as a name may be, sharing all but their last bytes.
    { "LongNamesSharingAPrefix", [] (const std::string& saved, const std::string& names, int count)
      {
          const auto prefix = names + std::string ((size_t) StateBlockLimits::maxNameBytes - 8 - 3, 'n');
          return withExtra (saved, {}, elementsOfAttributes (count, 1, [&prefix, n = 0] (int) mutable
                                                                      {
                                                                          const auto number = std::to_string (1000 + n++).substr (1);
                                                                          return prefix + number + "=\"1\"";
                                                                      }));
      }, true },

    // Values: letters, characters a save writes as references of five and six bytes, a parameter's value and the channel
    // as long numbers, and the longest port identifier of the widest characters.
    { "ValueOfLetters", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<E v=\"" + std::string ((size_t) count, 'x') + "\"/>");
      } },
    { "ValueOfCarets", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<E v=\"" + std::string ((size_t) count, '^') + "\"/>");
      } },
    { "ValueOfAccentedLetters", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<E v=\"" + repeated ("\xc3\xa9", count) + "\"/>");
      } },
    { "ParameterValueOfDigits", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<PARAM id=\"glide\" value=\"" + std::string ((size_t) count, '1') + "\"/>");
      } },
    { "ChannelOfDigits", [] (const std::string& saved, const std::string&, int count)
      {
          return withRootValue (saved, "midiChannel", std::string ((size_t) count, '0') + "7");
      } },
    { "LongestPortIdentifier", [] (const std::string& saved, const std::string&, int count)
      {
          return withRootValue (saved, "midiOutput", repeated ("&#4194303;", count));
      } },

    // References: to a character XML has, to one it lacks (as JUCE writes it), and named.
    { "References", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<E v=\"" + repeated ("&#233;", count) + "\"/>");
      } },
    { "ReferencesToCharactersOutsideXml", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<E v=\"" + repeated ("&#65534;", count) + "\"/>");
      } },
    { "NamedReferences", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, "<E v=\"" + repeated ("&amp;", count) + "\"/>");
      } },

    // Binary data: one large value, and many children whose id is binary, which the parameter tree writes out as text.
    { "OneBinaryValue", [] (const std::string& saved, const std::string&, int count)
      {
          const auto bytes = count * 6 / 8;
          return withExtra (saved, {}, "<E base64:v=\"" + std::to_string (bytes) + "." + std::string ((size_t) (bytes * 8 + 5) / 6, '+') + "\"/>");
      } },
    { "BinaryParameterIds", [] (const std::string& saved, const std::string&, int count)
      {
          const auto id = juce::MemoryBlock (std::string (48, 'q').data(), 48).toBase64Encoding().toStdString();
          return withExtra (saved, {}, repeated ("<PARAM base64:id=\"" + id + "\"/>", count));
      } },

    // What the tree does not hold: comments, processing instructions, whitespace, text and CDATA sections.
    { "Comments", [] (const std::string& saved, const std::string&, int count) { return withExtra (saved, {}, repeated ("<!---->", count)); } },
    { "Instructions", [] (const std::string& saved, const std::string&, int count) { return withExtra (saved, {}, repeated ("<?a?>", count)); } },
    { "Whitespace", [] (const std::string& saved, const std::string&, int count) { return withExtra (saved, {}, std::string ((size_t) count, ' ')); } },
    { "Text", [] (const std::string& saved, const std::string&, int count) { return withExtra (saved, {}, std::string ((size_t) count, 'x')); } },
    { "CdataSections", [] (const std::string& saved, const std::string&, int count)
      {
          return withExtra (saved, {}, repeated ("<![CDATA[]]>", count));
      } },
};

/** An engine holding the full state, and one to restore into. */
struct StateBench
{
    FullStateEngine full;
    const std::string saved = full.savedText();

    CountingPortSystem ports;
    QuorvelAudioProcessor engine { ports };

    /** Whether the engine restores the text: the saved state's channel 7 arrives. */
    bool restores (const std::string& text)
    {
        engine.setMidiChannel (1);
        const auto block = blockOf (text);
        engine.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        engine.timerCallback();
        return engine.midiChannel.load() == 7;
    }
};

std::string namesOfGeneration (int generation)
{
    return "g" + juce::String::toHexString (0x1000000 + generation).toStdString();
}

/** The largest count of a shape's construct that a restore accepts, found once: every step beyond is refused. */
int largestAcceptedCount (const Shape& shape)
{
    static std::map<std::string, int> found;

    if (const auto known = found.find (shape.name); known != found.end())
        return known->second;

    StateBench bench;
    int low = 0, high = StateBlockLimits::maxTextBytes;

    while (low < high)
    {
        const auto middle = low + (high - low + 1) / 2;

        if (bench.restores (shape.text (bench.saved, namesOfGeneration (0), middle)))
            low = middle;
        else
            high = middle - 1;
    }

    return found[shape.name] = low;
}

// Restoring reopens the saved port and queues a dump request; the timer empties the queues outside the measured time.
// Where a shape's cost lies in its names, they are new in every restore, as those of a state not restored before, and the
// pool of names is emptied of those that no tree holds any more, so that every restore meets the same pool.
void BM_RestoreState (benchmark::State& state, const Shape& shape, int beyond)
{
    const auto count = largestAcceptedCount (shape) + beyond;
    StateBench bench;
    int generation = 1;
    bool accepted = false;
    std::size_t bytes = 0;

    auto block = blockOf (shape.text (bench.saved, namesOfGeneration (generation), count));

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.engine.timerCallback();

        if (shape.addsNames)
        {
            block = blockOf (shape.text (bench.saved, namesOfGeneration (++generation), count));
            juce::StringPool::getGlobalPool().garbageCollect();
        }

        bytes = block.getSize();
        state.ResumeTiming();

        bench.engine.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        state.PauseTiming();
        accepted = bench.engine.midiChannel.load() == 7;
        bench.engine.setMidiChannel (1);
        state.ResumeTiming();
    }

    state.counters["count"] = count;
    state.counters["state_bytes"] = static_cast<double> (bytes);
    state.counters["restored"] = accepted ? 1.0 : 0.0;
}

// The reader alone, for the same texts: the rest of a restore is the engine's walk over the tree, the parameter tree
// taking it, and the ports.
void BM_ReadState (benchmark::State& state, const Shape& shape)
{
    const auto count = largestAcceptedCount (shape);
    StateBench bench;
    int generation = 1;
    auto block = blockOf (shape.text (bench.saved, namesOfGeneration (generation), count));

    for (auto _ : state)
    {
        if (shape.addsNames)
        {
            state.PauseTiming();
            block = blockOf (shape.text (bench.saved, namesOfGeneration (++generation), count));
            juce::StringPool::getGlobalPool().garbageCollect();
            state.ResumeTiming();
        }

        benchmark::DoNotOptimize (readStateBlock (block.getData(), static_cast<int> (block.getSize()), "PRO800State").isValid());
    }
}

// A save after restoring each shape at its limit and then choosing the longest port identifier the engine keeps, of the
// widest characters: the largest save such a state has.
void BM_SaveAfterRestoringState (benchmark::State& state, const Shape& shape)
{
    StateBench bench;
    const auto block = blockOf (shape.text (bench.saved, namesOfGeneration (0), largestAcceptedCount (shape)));
    bench.engine.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    bench.engine.setMidiOutput (juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x3fffff),
                                                             QuorvelAudioProcessor::maxPortIdentifierLength));
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        bench.engine.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    state.counters["saved_bytes"] = static_cast<double> (saved.getSize());
}

const bool registered = []
{
    for (const auto& shape : shapes)
    {
        const std::string name = shape.name;
        benchmark::RegisterBenchmark (("BM_RestoreState/" + name).c_str(), BM_RestoreState, shape, 0)->Unit (benchmark::kMicrosecond);

        if (name != "Normal")
            benchmark::RegisterBenchmark (("BM_RestoreState/" + name + "/Beyond").c_str(), BM_RestoreState, shape, 1)
                ->Unit (benchmark::kMicrosecond);

        benchmark::RegisterBenchmark (("BM_ReadState/" + name).c_str(), BM_ReadState, shape)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (("BM_SaveAfterRestoringState/" + name).c_str(), BM_SaveAfterRestoringState, shape)
            ->Unit (benchmark::kMicrosecond);
    }

    return true;
}();

//==============================================================================
void BM_GetStateInformation (benchmark::State& state)
{
    FullStateEngine full;
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        full.engine.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["state_bytes"] = static_cast<double> (block.getSize());
}
BENCHMARK (BM_GetStateInformation);

// Restoring reopens the saved port and queues a dump request; the timer empties the queues outside the measured time.
void BM_SetStateInformation (benchmark::State& state)
{
    FullStateEngine saved;
    juce::MemoryBlock block;
    saved.engine.getStateInformation (block);

    CountingPortSystem ports;
    QuorvelAudioProcessor engine (ports);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer hostMidi;
    int restoresSinceTick = 0;

    for (auto _ : state)
    {
        engine.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        if (++restoresSinceTick == 256)
        {
            state.PauseTiming();
            engine.timerCallback();
            engine.processBlock (audio, hostMidi);
            hostMidi.clear();
            restoresSinceTick = 0;
            state.ResumeTiming();
        }
    }

    state.counters["state_bytes"] = static_cast<double> (block.getSize());
}
BENCHMARK (BM_SetStateInformation);
} // namespace
