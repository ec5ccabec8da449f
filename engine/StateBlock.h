#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** What a saved-state block may hold to be read, so that reading one, and saving it again, costs little whatever it
    holds. A state saved by the engine holds about 2.3 KB of text, 61 elements at depth 2 at most, 122 attributes and 6
    names; the room above that is for content that a later version may add, and for a port identifier of up to 100 000
    characters, which a save writes as up to 1 000 000 bytes. */
struct StateBlockLimits
{
    static constexpr int maxTextBytes = 1024 * 1024;
    static constexpr int maxDepth = 8;                      // the root is at depth 1
    static constexpr int maxElements = 2048;
    static constexpr int maxAttributes = 8192;
    static constexpr int maxAttributesPerElement = 64;
    static constexpr int maxDistinctNames = 512;            // element and property names
};

/** Writes a state tree as the saved-state block: "VC2!", the text's length, the tree as single-line XML, a zero byte.
    The destination's earlier content is replaced. */
void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination);

/** The tree held by a saved-state block, or an invalid tree when the block is not one whose root has the expected type,
    or holds more than StateBlockLimits allow. Reads only inside the given bytes, whatever they hold, in time linear in
    their number. */
juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& expectedRootType);
