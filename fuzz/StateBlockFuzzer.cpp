// Restores arbitrary blocks as a saved state. Whatever is restored, the channel stays 1..16, every parameter stays in its
// range, and what the engine then saves restores into another engine as the same parameter values, channel and port. A
// state the engine restores comes back whole from its next save: all it held, with the engine's own settings written over
// it. Every text the reader accepts gives the tree that JUCE's own parser reads from it (up to a size that parser reads
// quickly), counted as JUCE's writer writes that tree, and, where the reference XML parser is built in, it is well-formed
// XML up to the root's end that gives the tree XML reads from it.
//
// An input starting with "PORT" names a port instead: the engine chooses a port whose name and identifier the rest of the
// input spells, as a port system hands them over, and saves; the state restores into another engine exactly, and saves
// as the same bytes again. So the engine's own writer is judged too.
#include "FuzzSupport.h"

#include "engine/StateBlock.h"
#include "tests/support/QuorvelAudioProcessorTestAccess.h"
#include "tests/support/SavedStateComparison.h"

#if defined (KORVANEL_REFERENCE_XML_PARSER)
 #include "ReferenceXml.h"
#endif

#include <cstring>

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    fuzzing::RecordingPortSystem ports;
    QuorvelAudioProcessor engine { ports };
    QuorvelAudioProcessor secondEngine { ports };
};

Harness* harness = nullptr;

/** What a saved state carries, as the engine holds it. */
struct EngineSettings
{
    std::vector<float> parameterValues;
    int channel;
    juce::String port;

    bool operator== (const EngineSettings& other) const
    {
        return parameterValues == other.parameterValues && channel == other.channel && port == other.port;
    }
};

EngineSettings settingsOf (QuorvelAudioProcessor& engine)
{
    EngineSettings settings { {}, engine.midiChannel.load(), engine.getMidiOutputIdentifier() };

    for (auto* parameter : engine.getParameters())
        settings.parameterValues.push_back (parameter->getValue());

    return settings;
}

// JUCE's parser takes time quadratic in the references of one value, so it judges only texts it reads quickly.
constexpr int largestTextJuceJudges = 64 * 1024;

void countElementsAndAttributes (const juce::ValueTree& tree, StateBlockSize& size)
{
    size.elements += 1;
    size.attributes += tree.getNumProperties();
    size.attributesOnEachElement = std::max (size.attributesOnEachElement, tree.getNumProperties());

    for (const auto& child : tree)
        countElementsAndAttributes (child, size);
}

/** Judges what the reader counted of an accepted tree against JUCE's writer and the tree itself. */
void requireTheSizeAsWritten (const juce::ValueTree& accepted, const StateBlockSize& size)
{
    juce::MemoryBlock written;
    writeStateBlock (accepted, written);
    fuzzing::require (size.textBytes == (int) written.getSize() - 9, "the reader counts the bytes JUCE's writer writes");

    StateBlockSize counted;
    countElementsAndAttributes (accepted, counted);
    fuzzing::require (size.elements == counted.elements && size.attributes == counted.attributes
                          && size.attributesOnEachElement == counted.attributesOnEachElement,
                      "the reader counts the tree's elements and attributes");
}

/** Judges an accepted block's text, as its header gives it, against JUCE's parser and the reference XML parser. */
void requireTheTreeParsersRead (const std::uint8_t* data, std::size_t size, const juce::ValueTree& accepted)
{
    const auto promised = juce::ByteOrder::littleEndianInt (data + 4);
    const auto textSize = static_cast<int> (std::min<std::size_t> (promised, size - 8));
    const auto* text = reinterpret_cast<const char*> (data + 8);

    if (textSize <= largestTextJuceJudges)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text, textSize));
        fuzzing::require (xml != nullptr && savedstate::differenceBetween (juce::ValueTree::fromXml (*xml), accepted, "root").empty(),
                          "an accepted text gives the tree that JUCE's parser reads from it");
    }

#if defined (KORVANEL_REFERENCE_XML_PARSER)
    const auto reference = fuzzing::readWithReferenceParser (text, textSize);

    fuzzing::require (reference.has_value(), "an accepted text is well-formed XML up to the root's end");
    fuzzing::require (fuzzing::isTreeOf (accepted, *reference), "an accepted text gives the tree that XML reads from it");
#endif
}

void requireTheTreeParsersRead (const juce::MemoryBlock& block, const juce::ValueTree& accepted)
{
    requireTheTreeParsersRead (static_cast<const std::uint8_t*> (block.getData()), block.getSize(), accepted);
}

juce::ValueTree readSaved (const juce::MemoryBlock& block)
{
    return readStateBlock (block.getData(), static_cast<int> (block.getSize()), "PRO800State");
}

/** A text as a port system may hand it over, unchecked: UTF-8 bytes, UTF-16 units, UTF-32 characters, or a C string,
    which JUCE reads one character per byte. */
juce::String spelledText (fuzzing::InputReader& input, std::size_t bytes)
{
    const auto encoding = input.byte() % 4;
    const auto raw = input.bytes (bytes);

    if (encoding == 0)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (raw.data()), static_cast<int> (raw.size()));

    if (encoding == 3)
    {
        std::vector<char> bytesAndZero (raw.begin(), raw.end());
        bytesAndZero.push_back (0);
        return juce::String (bytesAndZero.data());
    }

    if (encoding == 1)
    {
        std::vector<juce::CharPointer_UTF16::CharType> utf16;

        for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
            utf16.push_back ((juce::CharPointer_UTF16::CharType) (raw[i] | (raw[i + 1] << 8)));

        utf16.push_back (0);
        return juce::String (juce::CharPointer_UTF16 (utf16.data()));
    }

    std::vector<juce::CharPointer_UTF32::CharType> utf32;

    for (std::size_t i = 0; i + 3 < raw.size(); i += 4)
        utf32.push_back ((juce::CharPointer_UTF32::CharType) ((std::uint32_t) raw[i] | ((std::uint32_t) raw[i + 1] << 8)
                                                              | ((std::uint32_t) raw[i + 2] << 16) | ((std::uint32_t) raw[i + 3] << 24)));

    utf32.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (utf32.data()));
}

void savePortSpelledByTheInput (const std::uint8_t* data, std::size_t size)
{
    auto& engine = harness->engine;
    fuzzing::InputReader input (data + 4, size - 4);
    const auto nameBytes = (std::size_t) input.byte();
    const auto name = spelledText (input, nameBytes);
    const auto identifier = spelledText (input, size);

    harness->ports.offerOutput (name, identifier);
    engine.setMidiChannel (1 + (int) (size % 16));
    const auto chosen = engine.setMidiOutput (identifier);
    fuzzing::require (chosen == (writtenCharacterCount (identifier) <= QuorvelAudioProcessor::maxPortIdentifierLength),
                      "a port is chosen exactly when its identifier is one the engine keeps");

    juce::MemoryBlock saved;
    engine.getStateInformation (saved);
    const auto accepted = readSaved (saved);
    fuzzing::require (accepted.isValid(), "a state the engine saves is accepted");
    requireTheTreeParsersRead (saved, accepted);

    const auto restoresOfTheSecond = QuorvelAudioProcessorTestAccess::countRestores (harness->secondEngine);
    harness->secondEngine.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    fuzzing::require (QuorvelAudioProcessorTestAccess::countRestores (harness->secondEngine) != restoresOfTheSecond,
                      "a state the engine saves is restored");
    fuzzing::require (settingsOf (harness->secondEngine) == settingsOf (engine),
                      "a state the engine saves gives another engine the same values, channel and port");

    juce::MemoryBlock savedAgain;
    harness->secondEngine.getStateInformation (savedAgain);
    fuzzing::require (savedAgain == saved, "the restored engine saves the same bytes");

    harness->ports.offerOutput (fuzzing::RecordingPortSystem::outputName, fuzzing::RecordingPortSystem::outputIdentifier);
}

void restoreBlock (const std::uint8_t* data, std::size_t size)
{
    auto& engine = harness->engine;
    StateBlockSize sizeAsWritten;
    const auto accepted = readStateBlock (data, static_cast<int> (size), "PRO800State", &sizeAsWritten);

    if (accepted.isValid())
    {
        requireTheTreeParsersRead (data, size, accepted);
        requireTheSizeAsWritten (accepted, sizeAsWritten);
    }

    const auto restoresBefore = QuorvelAudioProcessorTestAccess::countRestores (engine);
    engine.setStateInformation (data, static_cast<int> (size));
    const auto restored = QuorvelAudioProcessorTestAccess::countRestores (engine) != restoresBefore;
    fuzzing::require (accepted.isValid() || ! restored, "the engine restores only what the reader accepts");

    const auto settings = settingsOf (engine);
    fuzzing::require (settings.channel >= 1 && settings.channel <= 16, "the channel stays 1..16");

    for (const auto value : settings.parameterValues)
        fuzzing::require (value >= 0.0f && value <= 1.0f, "every parameter stays within its range");

    juce::MemoryBlock saved;
    engine.getStateInformation (saved);
    const auto savedTree = readSaved (saved);
    fuzzing::require (savedTree.isValid(), "a state the engine saves is accepted");

    if (restored)
        fuzzing::require (savedstate::differenceFromTheRestoredState (accepted, savedTree, engine).empty(),
                          "a restored state comes back whole from the next save");

    const auto restoresOfTheSecond = QuorvelAudioProcessorTestAccess::countRestores (harness->secondEngine);
    harness->secondEngine.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    fuzzing::require (QuorvelAudioProcessorTestAccess::countRestores (harness->secondEngine) != restoresOfTheSecond,
                      "a state the engine saves is restored");
    fuzzing::require (settingsOf (harness->secondEngine) == settings,
                      "a state saved after a restore gives another engine the same values, channel and port");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && std::memcmp (data, "PORT", 4) == 0)
        savePortSpelledByTheInput (data, size);
    else
        restoreBlock (data, size);

    fuzzing::drainQueues (harness->engine);
    fuzzing::drainQueues (harness->secondEngine);
    harness->ports.sent.clear();
    return 0;
}
