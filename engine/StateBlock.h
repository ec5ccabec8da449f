#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Writes a state tree as the saved-state block: "VC2!", the text's length, the tree as single-line XML, a zero byte.
    The destination's earlier content is replaced. */
void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination);

/** The tree held by a saved-state block, or an invalid tree when the block is not one whose root has the expected type.
    Reads only inside the given bytes, whatever they hold. */
juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& expectedRootType);
