#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The most a saved-state block may hold, counted both in the text read and in the text that saving the tree read from it
    writes, so that restoring a state and saving it again each cost little whatever it holds. A state saved by the
    engine holds about 2.3 KB of text, 61 elements at depth 2 at most, 122 attributes and 6 names of at most 11 bytes; the
    room above that is for content that a later version may add. */
struct StateBlockLimits
{
    static constexpr int maxTextBytes = 64 * 1024;
    static constexpr int maxDepth = 8;                      // the root is at depth 1
    static constexpr int maxElements = 1024;
    static constexpr int maxAttributes = 2048;
    static constexpr int maxAttributesPerElement = 64;
    static constexpr int maxDistinctNames = 128;            // element and property names
    static constexpr int maxNameBytes = 64;
};

/** How much a state holds as writeStateBlock writes it. */
struct StateBlockSize
{
    int textBytes = 0;
    int elements = 0;
    int attributes = 0;
    int attributesOnEachElement = 0;    // the most on one element
    int names = 0;                      // distinct element and property names
};

bool isWithinStateBlockLimits (const StateBlockSize& size) noexcept;

/** Writes a state tree as the saved-state block: "VC2!", the text's length, the tree as single-line XML, a zero byte.
    The destination's earlier content is replaced. */
void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination);

/** The tree held by a saved-state block, or an invalid tree when the block is not one whose root has the expected type,
    or holds more than StateBlockLimits allow, in the text read or in the text writeStateBlock writes of the tree. Reads
    only inside the given bytes, whatever they hold, in time linear in their number. Where `sizeAsWritten` is given, it
    receives what the tree holds as writeStateBlock writes it, its names counted with `namesCountedAsHeld` (names that a
    caller may add before saving the tree again). */
juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& expectedRootType,
                                StateBlockSize* sizeAsWritten = nullptr, const juce::Array<juce::Identifier>& namesCountedAsHeld = {});

/** The bytes writeStateBlock writes for one property of a tree, the gap before it included. */
int writtenAttributeLength (const juce::Identifier& name, const juce::var& value);

/** The most bytes writeStateBlock writes for a text of this many characters in an attribute value. */
int writtenLongestTextBytes (int characters);

/** The characters writeStateBlock writes for a text. JUCE's writer reads a text one character at a time up to the first
    zero, so bytes outside UTF-8 (as a port system may hand them over) can make more characters than String::length()
    counts, or fewer. */
int writtenCharacterCount (const juce::String& text);
