// Draws the editor's four pictures and writes them as PNG files into the given folder (normally resources/).
// With --preview FILE it also writes the faceplate at the editor's initial width with knobs and step faders over it.

#include "ArtworkPainters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old file is removed first to make the
    // PNG replace it.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    // If the stream did not open, the PNG write is never attempted.
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "Cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight()
              << (image.hasAlphaChannel() ? " RGBA" : " RGB") << "\n";
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    // This stays alive for the whole run, set up before any Image or Font is made.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::String previewPath;
    const auto previewIndex = args.indexOf ("--preview");

    if (previewIndex >= 0)
    {
        // StringArray returns an empty string past the end, so "--preview" given last leaves
        // previewPath empty, which the usage check below rejects.
        previewPath = args[previewIndex + 1];
        args.removeRange (previewIndex, 2);
    }

    // Exactly one argument, the output folder, must remain once the preview pair is removed.
    if (args.size() != 1 || (previewIndex >= 0 && previewPath.isEmpty()))
    {
        std::cerr << "Usage: GenerateArtwork OUTPUT_FOLDER [--preview PREVIEW.png]\n";
        return 2;
    }

    // A relative folder is resolved against the working directory; createDirectory also succeeds
    // when the folder already exists.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    if (! folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto faceplate = paintFaceplate();
    const auto knob = paintKnob();
    const auto track = paintFaderTrack();
    const auto cap = paintFaderCap();

    // The && chain stops at the first failed write, and the preview is attempted only after all
    // four pictures are written.
    auto ok = writePng (faceplate, folder.getChildFile ("pro800-faceplate-sequencer.png"))
           && writePng (knob, folder.getChildFile ("pro800-knob.png"))
           && writePng (track, folder.getChildFile ("sequencer-fader-track.png"))
           && writePng (cap, folder.getChildFile ("sequencer-fader-cap.png"));

    if (ok && previewPath.isNotEmpty())
        ok = writePng (paintPanelPreview (faceplate, knob, track, cap, 1450),
                       juce::File::getCurrentWorkingDirectory().getChildFile (previewPath));

    // The exit code is 0 on success, 1 when a folder or file cannot be written, and 2 for bad
    // arguments.
    return ok ? 0 : 1;
}
