#include "editor/EmbeddedPictures.h"
#include "editor/FaceplateLayout.h"
#include "support/QuorvelAudioProcessorEditorTestAccess.h"
#include "unit/EditorTestSupport.h"

#if KORVANEL_HAS_PICTURES
namespace
{
using EditorAccess = QuorvelAudioProcessorEditorTestAccess;

struct EditorSize
{
    int width;
    int height;
};

class FaceplatePainting : public EditorFixture,
                          public ::testing::WithParamInterface<EditorSize>
{
protected:
    static juce::Image paintOf (QuorvelAudioProcessorEditor& editorWindow)
    {
        juce::Image image (juce::Image::ARGB, editorWindow.getWidth(), editorWindow.getHeight(), true);
        juce::Graphics g (image);
        editorWindow.paint (g);
        return image;
    }

    /** The faceplate picture's shown region drawn straight into the area, over the given background. */
    static juce::Image pictureScaledInto (juce::Rectangle<int> area, int width, int height, juce::Colour background)
    {
        const auto picture = faceplatePicture();
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     (int) faceplateShownX, (int) faceplateShownY, (int) faceplateShownWidth, (int) faceplateShownHeight, false);
        return image;
    }

    static int channelDifference (juce::PixelARGB a, juce::PixelARGB b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
    }
};
} // namespace

TEST_P (FaceplatePainting, TheCopyScaledOnResizePaintsThePixelsOfThePictureDrawnScaled)
{
    const auto [width, height] = GetParam();
    auto& editorWindow = openEditor();
    editor->setSize (width, height);

    const auto area = faceplateAreaForEditorSize (width, height);
    ASSERT_EQ (EditorAccess::getScaledFaceplate (editorWindow).getBounds(), area.withZeroOrigin())
        << "resizing did not scale the picture to the faceplate area";

    const auto painted = paintOf (editorWindow);

    // The bottom-right corner lies outside the faceplate at every allowed size: it shows the window's background.
    const auto expected = pictureScaledInto (area, width, height, painted.getPixelAt (width - 1, height - 1));

    // The captions are drawn over the picture; their neighbourhood is left out of the comparison.
    std::vector<juce::Rectangle<int>> captionAreas;
    for (const auto& caption : faceplateCaptions (area))
        captionAreas.push_back (caption.area.getSmallestIntegerContainer().expanded (2));

    const juce::Image::BitmapData paintedPixels (painted, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);
    int comparedPixels = 0;
    int differingPixels = 0;
    juce::String firstDifference;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Point<int> point (x, y);

            if (std::any_of (captionAreas.begin(), captionAreas.end(), [point] (auto r) { return r.contains (point); }))
                continue;

            ++comparedPixels;
            const auto difference = channelDifference (*reinterpret_cast<const juce::PixelARGB*> (paintedPixels.getPixelPointer (x, y)),
                                                       *reinterpret_cast<const juce::PixelARGB*> (expectedPixels.getPixelPointer (x, y)));

            if (difference > 1 && differingPixels++ == 0)
                firstDifference << "(" << x << ", " << y << ") by " << difference;
        }
    }

    EXPECT_GT (comparedPixels, area.getWidth() * area.getHeight() * 9 / 10);
    EXPECT_EQ (differingPixels, 0) << "more than one step of rounding apart, first at " << firstDifference;
}

INSTANTIATE_TEST_SUITE_P (AllowedSizes, FaceplatePainting,
                          ::testing::Values (EditorSize { 1320, 460 }, EditorSize { 1450, 545 }, EditorSize { 1920, 800 }),
                          [] (const ::testing::TestParamInfo<EditorSize>& info)
                          {
                              return std::to_string (info.param.width) + "x" + std::to_string (info.param.height);
                          });
#endif
