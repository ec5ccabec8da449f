#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture decoded from bytes built into the program; a null image when the bytes do not decode. */
juce::Image decodePicture (const void* data, int numBytes);

/** The four pictures built into the program, each decoded afresh on every call: no image cache is shared between editors. */
juce::Image faceplatePicture();
juce::Image knobPicture();
juce::Image faderTrackPicture();
juce::Image faderCapPicture();
