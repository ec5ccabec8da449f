// Saving and restoring the state: a normal one, and states shaped to cost as much as a state may, each as large as the
// limits let it be (so it is restored) and just beyond them (so it is refused), beside the normal restore.
#include "BenchSupport.h"

#include "engine/QuorvelAudioProcessor.h"
#include "engine/StateBlock.h"

#include <benchmark/benchmark.h>

#include <functional>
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

using Limits = StateBlockLimits;

/** A normal saved text with attributes added to its root and content to the root's end. */
std::string withExtra (const std::string& saved, const std::string& rootAttributes, const std::string& content)
{
    auto text = saved;
    text.insert (text.rfind ("</PRO800State>"), content);
    text.insert (text.find ("<PRO800State ") + 13, rootAttributes);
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

// The saved text has 61 elements, 124 attributes and 6 names.
constexpr int savedElements = 61, savedAttributes = 122, savedNames = 6;

/** How a shape's text is made from the saved text; `names` makes the names it adds differ from every earlier call's, for
    the shapes whose cost lies in new names. */
struct Shape
{
    const char* name;
    std::function<std::string (const std::string& saved, const std::string& names, int beyond)> text;
    bool addsNames = false;
};

// Each shape at its limit, or one step beyond it when `beyond` is 1.
const Shape shapes[] {
    { "Normal", [] (const std::string& saved, const std::string&, int) { return saved; } },
    { "ManyAttributes", [] (const std::string& saved, const std::string& names, int beyond)
      {
          std::string root, elements;
          const auto rootCount = Limits::maxAttributesPerElement - 2;

          for (int i = 0; i < rootCount; ++i)
              root += names + "r" + std::to_string (i) + "=\"1\" ";

          for (int left = Limits::maxAttributes - savedAttributes - rootCount + beyond; left > 0;)
          {
              elements += "<E";

              for (int i = 0; i < Limits::maxAttributesPerElement && left > 0; ++i, --left)
                  elements += " " + names + "a" + std::to_string (i) + "=\"1\"";

              elements += "/>";
          }

          return withExtra (saved, root, elements);
      }, true },
    { "ManyAttributesOnOneElement", [] (const std::string& saved, const std::string& names, int beyond)
      {
          std::string element = "<E";

          for (int i = 0; i < Limits::maxAttributesPerElement + beyond; ++i)
              element += " " + names + "a" + std::to_string (i) + "=\"1\"";

          return withExtra (saved, {}, element + "/>");
      }, true },
    { "ManyReferences", [] (const std::string& saved, const std::string&, int beyond)
      {
          const auto room = Limits::maxTextBytes - (int) saved.size() - 9;
          return withExtra (saved, {}, "<E v=\"" + repeated ("&#233;", room / 6) + std::string ((size_t) (room % 6 + beyond), 'x') + "\"/>");
      } },
    { "ManyReferencesToCharactersOutsideXml", [] (const std::string& saved, const std::string&, int beyond)
      {
          const auto room = Limits::maxTextBytes - (int) saved.size() - 9;
          return withExtra (saved, {}, "<E v=\"" + repeated ("&#65534;", room / 8) + std::string ((size_t) (room % 8 + beyond), 'x') + "\"/>");
      } },
    { "OneHugeValue", [] (const std::string& saved, const std::string&, int beyond)
      {
          const auto room = Limits::maxTextBytes - (int) saved.size() - 9;
          return withExtra (saved, {}, "<E v=\"" + std::string ((size_t) (room + beyond), 'x') + "\"/>");
      } },
    { "ManyCharactersASaveWritesAsReferences", [] (const std::string& saved, const std::string&, int beyond)
      {
          const auto room = Limits::maxTextBytes - (int) saved.size() - 9;
          return withExtra (saved, {}, "<E v=\"" + repeated ("\xc3\xa9", room / 2) + std::string ((size_t) (room % 2 + beyond), 'x') + "\"/>");
      } },
    { "ManyComments", [] (const std::string& saved, const std::string&, int beyond)
      {
          const auto room = Limits::maxTextBytes - (int) saved.size();
          return withExtra (saved, {}, repeated ("<!-- c -->", room / 10) + std::string ((size_t) (room % 10 + beyond), ' '));
      } },
    { "DeepNesting", [] (const std::string& saved, const std::string&, int beyond)
      {
          // Chains as deep as allowed, or one level deeper.
          const auto chain = Limits::maxDepth - 1 + beyond;
          const auto chains = (Limits::maxElements - savedElements) / chain;
          return withExtra (saved, {}, repeated (repeated ("<E>", chain) + repeated ("</E>", chain), chains));
      } },
    { "ManyUnknownChildren", [] (const std::string& saved, const std::string&, int beyond)
      {
          return withExtra (saved, {}, repeated ("<E a=\"1\"/>", Limits::maxElements - savedElements + beyond));
      } },
    { "ManyNames", [] (const std::string& saved, const std::string& names, int beyond)
      {
          std::string elements;

          for (int i = 0; i < Limits::maxDistinctNames - savedNames - 1 + beyond; ++i)
              elements += "<E " + names + "n" + std::to_string (i) + "=\"1\"/>";

          return withExtra (saved, {}, elements);
      }, true },
};

// Restoring reopens the saved port and queues a dump request; the timer empties the queues outside the measured time.
// Where a shape's cost lies in its names, they are new in every restore, as those of a state not restored before, and the
// pool of names is emptied of those that no tree holds any more, so that every restore meets the same pool.
void BM_RestoreState (benchmark::State& state, const Shape& shape, int beyond)
{
    FullStateEngine full;
    const auto saved = full.savedText();

    CountingPortSystem ports;
    QuorvelAudioProcessor engine (ports);
    int generation = 0;
    bool accepted = false;
    std::size_t bytes = 0;

    auto block = blockOf (shape.text (saved, "g_", beyond));

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.timerCallback();

        if (shape.addsNames)
        {
            block = blockOf (shape.text (saved, "g" + std::to_string (generation++) + "_", beyond));
            juce::StringPool::getGlobalPool().garbageCollect();
        }

        bytes = block.getSize();
        state.ResumeTiming();

        engine.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        state.PauseTiming();
        accepted = engine.midiChannel.load() == 7;
        engine.setMidiChannel (1);
        state.ResumeTiming();
    }

    state.counters["state_bytes"] = static_cast<double> (bytes);
    state.counters["restored"] = accepted ? 1.0 : 0.0;
}

// The save after each restored shape: it also reads back what it wrote, and saves the engine's own settings alone where
// what it wrote is beyond the limits.
void BM_SaveAfterRestoringState (benchmark::State& state, const Shape& shape)
{
    FullStateEngine full;
    const auto block = blockOf (shape.text (full.savedText(), "s_", 0));

    CountingPortSystem ports;
    QuorvelAudioProcessor engine (ports);
    engine.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        engine.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    state.counters["saved_bytes"] = static_cast<double> (saved.getSize());
}

const bool registered = []
{
    for (const auto& shape : shapes)
    {
        benchmark::RegisterBenchmark ((std::string ("BM_RestoreState/") + shape.name).c_str(), BM_RestoreState, shape, 0)
            ->Unit (benchmark::kMicrosecond);

        if (std::string (shape.name) != "Normal")
            benchmark::RegisterBenchmark ((std::string ("BM_RestoreState/") + shape.name + "/Beyond").c_str(), BM_RestoreState, shape, 1)
                ->Unit (benchmark::kMicrosecond);

        benchmark::RegisterBenchmark ((std::string ("BM_SaveAfterRestoringState/") + shape.name).c_str(), BM_SaveAfterRestoringState, shape)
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
