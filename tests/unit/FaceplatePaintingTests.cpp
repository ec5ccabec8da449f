#include "editor/EmbeddedPictures.h"
#include "editor/FaceplateLayout.h"
#include "support/QuorvelAudioProcessorEditorTestAccess.h"
#include "unit/EditorTestSupport.h"

namespace
{
using EditorAccess = QuorvelAudioProcessorEditorTestAccess;

/** An editor size, the device pixels per editor pixel of the paint, and where the editor lies in its window. */
struct PaintingCase
{
    int width;
    int height;
    float scale;
    juce::Point<int> placeInWindow;
};

std::string nameOf (const PaintingCase& c)
{
    return std::to_string (c.width) + "x" + std::to_string (c.height) + "_at_" + std::to_string (juce::roundToInt (c.scale * 100.0f))
         + "_percent_placed_at_" + std::to_string (c.placeInWindow.x) + "_" + std::to_string (c.placeInWindow.y);
}

void PrintTo (const PaintingCase& c, std::ostream* os) { *os << nameOf (c); }

class FaceplatePainting : public EditorFixture
{
protected:
    /** The editor placed in a window as a plug-in's or the program's window holds it. */
    QuorvelAudioProcessorEditor& openEditorInWindow (int width, int height, juce::Point<int> placeInWindow)
    {
        auto& editorWindow = openEditor();
        editorWindow.setSize (width, height);
        editorWindow.setTopLeftPosition (placeInWindow);
        window.setSize (placeInWindow.x + width, placeInWindow.y + height);
        window.addAndMakeVisible (editorWindow);
        return editorWindow;
    }

    /** What a paint of the window at `scale` device pixels per editor pixel maps editor pixels to. */
    static juce::AffineTransform editorToDevice (const juce::Component& editorWindow, float scale)
    {
        return juce::AffineTransform::translation (editorWindow.getPosition().toFloat()).scaled (scale);
    }

    static juce::Image deviceImageFor (const juce::Component& window, float scale)
    {
        return { juce::Image::ARGB, juce::roundToInt ((float) window.getWidth() * scale),
                 juce::roundToInt ((float) window.getHeight() * scale), true };
    }

    /** The editor's own paint, as its window's paint at `scale` device pixels per window pixel reaches it. */
    juce::Image paintOf (QuorvelAudioProcessorEditor& editorWindow, float scale) const
    {
        auto image = deviceImageFor (window, scale);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setOrigin (editorWindow.getPosition());
        editorWindow.paint (g);
        return image;
    }

    /** The editor's background and header bar painted as `painted` shows them, and the faceplate picture's shown region
        drawn straight into the area over them. */
    juce::Image pictureScaledInto (const QuorvelAudioProcessorEditor& editorWindow, juce::Rectangle<int> area,
                                   const juce::Image& painted, float scale) const
    {
        const auto colourAt = [&] (float x, float y)
        {
            const auto point = juce::Point<float> (x, y).transformedBy (editorToDevice (editorWindow, scale)).toInt();
            return painted.getPixelAt (point.x, point.y);
        };

        // The editor's bottom-right corner lies outside the faceplate at every allowed size, and so does the header's right end.
        const auto width = (float) editorWindow.getWidth();
        const auto background = colourAt (width - 0.5f, (float) editorWindow.getHeight() - 0.5f);
        const auto header = colourAt (width - 0.5f, (float) headerHeight / 2.0f);

        auto image = deviceImageFor (window, scale);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setOrigin (editorWindow.getPosition());
        g.fillAll (background);
        g.setColour (header);
        g.fillRect (0, 0, editorWindow.getWidth(), headerHeight);
        g.drawImage (faceplatePicture(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     (int) faceplateShownX, (int) faceplateShownY, (int) faceplateShownWidth, (int) faceplateShownHeight, false);
        return image;
    }

    /** Compares the faceplate area of the editor's paint and a pixel around it with the picture drawn scaled into it,
        leaving out the neighbourhood of the captions painted over it; fails for every pixel more than one step apart in a
        channel. */
    void expectFaceplateMatchesThePictureDrawnScaled (QuorvelAudioProcessorEditor& editorWindow, float scale) const
    {
        const auto area = faceplateAreaForEditorSize (editorWindow.getWidth(), editorWindow.getHeight());
        const auto painted = paintOf (editorWindow, scale);
        const auto expected = pictureScaledInto (editorWindow, area, painted, scale);
        const auto toDevice = editorToDevice (editorWindow, scale);

        std::vector<juce::Rectangle<int>> captionAreas;
        for (const auto& caption : faceplateCaptions (area))
            captionAreas.push_back (caption.area.transformedBy (toDevice).getSmallestIntegerContainer().expanded (2));

        const juce::Image::BitmapData paintedPixels (painted, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);
        const auto deviceArea = area.toFloat().transformedBy (toDevice).getSmallestIntegerContainer().expanded (1);
        int comparedPixels = 0;
        int differingPixels = 0;
        juce::String firstDifference;

        for (int y = deviceArea.getY(); y < deviceArea.getBottom(); ++y)
        {
            for (int x = deviceArea.getX(); x < deviceArea.getRight(); ++x)
            {
                const juce::Point<int> point (x, y);

                if (! painted.getBounds().contains (point)
                    || std::any_of (captionAreas.begin(), captionAreas.end(), [point] (auto r) { return r.contains (point); }))
                    continue;

                ++comparedPixels;
                const auto difference = channelDifference (paintedPixels.getPixelColour (x, y), expectedPixels.getPixelColour (x, y));

                if (difference > 1 && differingPixels++ == 0)
                    firstDifference << "(" << x << ", " << y << ") by " << difference;
            }
        }

        EXPECT_GT (comparedPixels, deviceArea.getWidth() * deviceArea.getHeight() * 9 / 10);
        EXPECT_EQ (differingPixels, 0) << "more than one step of rounding apart, first at " << firstDifference;
    }

    static int channelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
    }

    /** The faceplate area's size in device pixels at `scale`, for the editor where it lies in its window. */
    static juce::Rectangle<int> deviceSizeOfFaceplate (const QuorvelAudioProcessorEditor& editorWindow, float scale)
    {
        return faceplateAreaForEditorSize (editorWindow.getWidth(), editorWindow.getHeight()).toFloat()
                   .transformedBy (editorToDevice (editorWindow, scale)).getSmallestIntegerContainer().withZeroOrigin();
    }

    /** Where the pieces of a scaled copy lie together, moved to the origin. */
    static juce::Rectangle<int> boundsOf (const ScaledFaceplate& scaled)
    {
        juce::RectangleList<int> covered;
        for (const auto& piece : scaled.pieces)
            covered.add (piece.image.getBounds() + piece.position);

        return covered.getBounds().withZeroOrigin();
    }

    static std::vector<const juce::ImagePixelData*> pixelDataOf (const ScaledFaceplate& scaled)
    {
        std::vector<const juce::ImagePixelData*> data;
        for (const auto& piece : scaled.pieces)
            data.push_back (piece.image.getPixelData());

        return data;
    }

    juce::Component window;
};

class FaceplatePaintingEachWay : public FaceplatePainting,
                                 public ::testing::WithParamInterface<PaintingCase> {};
} // namespace

// Painted first at another scale, so that a copy for the scale painted that was stretched from the copy for one device
// pixel per editor pixel, and lost the picture's detail at a high density, would show here.
TEST_P (FaceplatePaintingEachWay, PaintsThePixelsOfThePictureDrawnScaledAndKeepsThemForTheNextPaint)
{
    const auto& c = GetParam();
    auto& editorWindow = openEditorInWindow (c.width, c.height, c.placeInWindow);
    paintOf (editorWindow, juce::approximatelyEqual (c.scale, 1.0f) ? 2.0f : 1.0f);

    expectFaceplateMatchesThePictureDrawnScaled (editorWindow, c.scale);

    const auto kept = EditorAccess::getScaledFaceplate (editorWindow);
    ASSERT_EQ (boundsOf (kept), deviceSizeOfFaceplate (editorWindow, c.scale))
        << "the copy kept is not the one for the last paint's device pixels";

    paintOf (editorWindow, c.scale);
    EXPECT_EQ (pixelDataOf (EditorAccess::getScaledFaceplate (editorWindow)), pixelDataOf (kept))
        << "a repaint at the same scale scaled the picture again";
}

INSTANTIATE_TEST_SUITE_P (SizesAndScales, FaceplatePaintingEachWay,
                          ::testing::Values (PaintingCase { 1320, 460, 1.0f, {} }, PaintingCase { 1450, 545, 1.0f, {} },
                                             PaintingCase { 1920, 800, 1.0f, {} },
                                             PaintingCase { 1920, 800, 1.25f, {} }, PaintingCase { 1920, 800, 1.5f, {} },
                                             PaintingCase { 1920, 800, 2.0f, {} },
                                             // between device pixels: the faceplate area's corner at (3.75, 62.5) and (0, 106.5) ...
                                             PaintingCase { 1320, 460, 1.25f, {} }, PaintingCase { 1450, 545, 1.5f, {} },
                                             // ... and the editor's own at (1.25, 33.75) and (4.5, 37.5)
                                             PaintingCase { 1450, 545, 1.25f, { 1, 27 } }, PaintingCase { 1320, 460, 1.5f, { 3, 25 } },
                                             PaintingCase { 1450, 545, 2.0f, { 0, 27 } }),
                          [] (const ::testing::TestParamInfo<PaintingCase>& info) { return nameOf (info.param); });
