/*
 * Decodes the pictures built into the program into JUCE images, with one function for each
 * picture, and decodes anew on every call. A failed decode gives back a null image.
 */
#include "editor/EmbeddedPictures.h"

#include "BinaryData.h"

juce::Image decodePicture (const void* data, int numBytes)
{
    // A negative byte count is held at zero before the cast to size_t, so it can never turn into a
    // huge unsigned length.
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (juce::jmax (0, numBytes)));
}

juce::Image faceplatePicture()   { return decodePicture (BinaryData::pro800faceplatesequencer_png, BinaryData::pro800faceplatesequencer_pngSize); }
juce::Image knobPicture()        { return decodePicture (BinaryData::pro800knob_png, BinaryData::pro800knob_pngSize); }
juce::Image faderTrackPicture()  { return decodePicture (BinaryData::sequencerfadertrack_png, BinaryData::sequencerfadertrack_pngSize); }
juce::Image faderCapPicture()    { return decodePicture (BinaryData::sequencerfadercap_png, BinaryData::sequencerfadercap_pngSize); }
