#include "editor/EmbeddedPictures.h"
#include "editor/FaceplateLayout.h"
#include "support/QuorvelAudioProcessorEditorTestAccess.h"
#include "unit/EditorTestSupport.h"

namespace
{
using EditorAccess = QuorvelAudioProcessorEditorTestAccess;

struct EditorSize
{
    int width;
    int height;
};

void PrintTo (const EditorSize& size, std::ostream* os) { *os << size.width << "x" << size.height; }

class FaceplatePainting : public EditorFixture
{
protected:
    /** The editor's own paint, at `scale` device pixels per editor pixel. */
    static juce::Image paintOf (QuorvelAudioProcessorEditor& editorWindow, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editorWindow.getWidth() * scale),
                           juce::roundToInt ((float) editorWindow.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editorWindow.paint (g);
        return image;
    }

    /** The faceplate picture's shown region drawn straight into the area of an image like `painted`, over its background. */
    static juce::Image pictureScaledInto (juce::Rectangle<int> area, const juce::Image& painted, float scale)
    {
        const auto picture = faceplatePicture();
        juce::Image image (juce::Image::ARGB, painted.getWidth(), painted.getHeight(), true);
        juce::Graphics g (image);

        // The bottom-right corner lies outside the faceplate at every allowed size: it shows the window's background.
        g.fillAll (painted.getPixelAt (painted.getWidth() - 1, painted.getHeight() - 1));
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     (int) faceplateShownX, (int) faceplateShownY, (int) faceplateShownWidth, (int) faceplateShownHeight, false);
        return image;
    }

    /** Compares the faceplate area of the editor's paint with the picture drawn scaled into it, leaving out the
        neighbourhood of the captions painted over it; fails for every pixel more than one step apart in a channel. */
    static void expectFaceplateMatchesThePictureDrawnScaled (QuorvelAudioProcessorEditor& editorWindow, float scale)
    {
        const auto area = faceplateAreaForEditorSize (editorWindow.getWidth(), editorWindow.getHeight());
        const auto painted = paintOf (editorWindow, scale);
        const auto expected = pictureScaledInto (area, painted, scale);
        const auto toDevice = juce::AffineTransform::scale (scale);

        std::vector<juce::Rectangle<int>> captionAreas;
        for (const auto& caption : faceplateCaptions (area))
            captionAreas.push_back (caption.area.transformedBy (toDevice).getSmallestIntegerContainer().expanded (2));

        const juce::Image::BitmapData paintedPixels (painted, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);
        const auto deviceArea = area.toFloat().transformedBy (toDevice).getSmallestIntegerContainer();
        int comparedPixels = 0;
        int differingPixels = 0;
        juce::String firstDifference;

        for (int y = deviceArea.getY(); y < deviceArea.getBottom(); ++y)
        {
            for (int x = deviceArea.getX(); x < deviceArea.getRight(); ++x)
            {
                const juce::Point<int> point (x, y);

                if (std::any_of (captionAreas.begin(), captionAreas.end(), [point] (auto r) { return r.contains (point); }))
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
};

class FaceplatePaintingAtEachSize : public FaceplatePainting,
                                    public ::testing::WithParamInterface<EditorSize> {};
} // namespace

TEST_P (FaceplatePaintingAtEachSize, TheCopyScaledOnResizePaintsThePixelsOfThePictureDrawnScaled)
{
    const auto [width, height] = GetParam();
    auto& editorWindow = openEditor();
    editor->setSize (width, height);

    ASSERT_EQ (EditorAccess::getScaledFaceplate (editorWindow).getBounds(),
               faceplateAreaForEditorSize (width, height).withZeroOrigin())
        << "resizing did not scale the picture to the faceplate area";

    expectFaceplateMatchesThePictureDrawnScaled (editorWindow, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (AllowedSizes, FaceplatePaintingAtEachSize,
                          ::testing::Values (EditorSize { 1320, 460 }, EditorSize { 1450, 545 }, EditorSize { 1920, 800 }),
                          [] (const ::testing::TestParamInfo<EditorSize>& info)
                          {
                              return std::to_string (info.param.width) + "x" + std::to_string (info.param.height);
                          });

// A copy made for one device pixel per editor pixel would only be stretched here, and lose the picture's detail.
TEST_F (FaceplatePainting, AtTwoDevicePixelsPerEditorPixelThePictureItselfIsDrawnScaled)
{
    auto& editorWindow = openEditor();
    ASSERT_TRUE (EditorAccess::getScaledFaceplate (editorWindow).isValid());

    expectFaceplateMatchesThePictureDrawnScaled (editorWindow, 2.0f);
}
