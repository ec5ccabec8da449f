#include "editor/FaceplateLayout.h"
#include "editor/StepArrowButton.h"
#include "unit/EditorTestSupport.h"

#include <functional>
#include <sstream>

namespace
{
/** Makes the default sans-serif typeface Liberation Sans, which has no glyphs for the arrow characters, as JUCE 7 on Linux
    picks it once the Liberation fonts are installed; the platform's own choice comes back afterwards. */
struct DefaultTypefaceWithoutArrows
{
    DefaultTypefaceWithoutArrows()  { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Liberation Sans"); }
    ~DefaultTypefaceWithoutArrows() { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({}); }
};

/** The name of the typeface that JUCE draws the text from in this font: JUCE 8 takes a glyph that the font's typeface lacks
    from a fallback typeface, JUCE 7 has no fallback. */
juce::String typefaceDrawing (const juce::Font& font, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return font.findSuitableFontForText (text).getTypefacePtr()->getName();
   #else
    juce::ignoreUnused (text);
    return font.getTypefacePtr()->getName();
   #endif
}

/** Where the light pixels of a light shape drawn on a dark button lie: their bounds and how many there are in each column. */
struct LightShape
{
    explicit LightShape (const juce::Image& picture)
    {
        const auto isLight = [&] (int x, int y)
        {
            const auto pixel = picture.getPixelAt (x, y);
            return pixel.getAlpha() > 128 && pixel.getBrightness() > 0.5f;
        };

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (isLight (x, y))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        {
            int height = 0;

            for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
                height += isLight (x, y) ? 1 : 0;

            columnHeights.push_back (height);
            area += height;
        }
    }

    /** A filled triangle whose base is a full-height column on one side, narrowing to its tip on the other. */
    bool isTrianglePointing (bool right) const
    {
        if (bounds.getWidth() < 5 || bounds.getHeight() < 5)
            return false;

        auto heights = columnHeights;

        if (! right)
            std::reverse (heights.begin(), heights.end());

        const auto fullHeight = (float) bounds.getHeight();
        const auto fill = (float) area / (float) (bounds.getWidth() * bounds.getHeight());

        if ((float) heights.front() < 0.8f * fullHeight || (float) heights.back() > 0.35f * fullHeight || fill < 0.35f || fill > 0.65f)
            return false;

        // Narrowing column by column, give or take a pixel of smoothing.
        for (size_t i = 1; i < heights.size(); ++i)
            if (heights[i] > heights[i - 1] + 1)
                return false;

        return true;
    }

    std::string describe() const
    {
        std::ostringstream text;
        text << "light pixels in " << bounds.toString() << ", column heights";

        for (const auto height : columnHeights)
            text << ' ' << height;

        return text.str();
    }

    juce::Rectangle<int> bounds;
    std::vector<int> columnHeights;
    int area = 0;
};

// Inside the button's outline, which is light too.
constexpr int outlineMargin = 4;

LightShape shapeInside (juce::Component& button)
{
    return LightShape (button.createComponentSnapshot (button.getLocalBounds().reduced (outlineMargin)));
}

bool isLatin1 (const juce::String& text)
{
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c > 0xff)
            return false;

    return true;
}

/** Every text of the component and its children that JUCE sets in a typeface when it draws them. */
void collectDrawnTexts (juce::Component& component, juce::StringArray& texts)
{
    if (auto* button = dynamic_cast<juce::TextButton*> (&component); button != nullptr && dynamic_cast<StepArrowButton*> (button) == nullptr)
        texts.add (button->getButtonText());

    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());

    if (auto* chooser = dynamic_cast<juce::ComboBox*> (&component))
        for (int i = 0; i < chooser->getNumItems(); ++i)
            texts.add (chooser->getItemText (i));

    if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&component))
        texts.add (tooltipClient->getTooltip());

    for (auto* child : component.getChildren())
        collectDrawnTexts (*child, texts);
}

/** A software renderer that notes each glyph drawn through it: the glyph, its font and its origin in the coordinates drawn in. */
class GlyphRecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct DrawnGlyph
    {
        int glyph;
        juce::Point<float> origin;
        juce::Font font;
    };

    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

   #if JUCE_MAJOR_VERSION >= 8
    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& transform) override
    {
        for (size_t i = 0; i < glyphs.size(); ++i)
            drawn.push_back ({ glyphs[i], positions[i].transformedBy (transform), getFont() });

        LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, transform);
    }
   #else
    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        drawn.push_back ({ glyph, juce::Point<float>().transformedBy (transform), getFont() });
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }
   #endif

    std::vector<DrawnGlyph> drawn;
};

/** The glyphs that a paint draws on a canvas of the given size. */
std::vector<GlyphRecordingRenderer::DrawnGlyph> glyphsDrawnBy (const std::function<void (juce::Graphics&)>& paint,
                                                               int width, int height)
{
    juce::Image canvas (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    GlyphRecordingRenderer renderer (canvas);
    juce::Graphics g (renderer);
    paint (g);
    return renderer.drawn;
}

/** What is wrong with the text the button draws, or nothing when it shows on one line, every glyph of it, inside the button
    and at nearly the size of JUCE's text button font. */
juce::String faultsOfDrawnText (juce::TextButton& button)
{
    const auto drawn = glyphsDrawnBy ([&] (juce::Graphics& g) { button.paintEntireComponent (g, false); },
                                      button.getWidth(), button.getHeight());

    if (drawn.empty())
        return "no text drawn";

    // The whole text set on one line in the font it was drawn in: the glyphs it must show.
    const auto& font = drawn.front().font;
    juce::GlyphArrangement line;
    line.addLineOfText (font, button.getButtonText(), 0.0f, 0.0f);
    const auto expected = glyphsDrawnBy ([&] (juce::Graphics& g) { line.draw (g); }, 1, 1);

    if (drawn.size() != expected.size())
        return juce::String ((int) drawn.size()) + " glyphs drawn for " + juce::String ((int) expected.size());

    juce::StringArray faults;

    for (size_t i = 0; i < drawn.size(); ++i)
    {
        if (drawn[i].glyph != expected[i].glyph)
            faults.add ("glyph " + juce::String ((int) i + 1) + " is not its text's");

        if (! juce::exactlyEqual (drawn[i].origin.y, drawn.front().origin.y))
            faults.add ("glyph " + juce::String ((int) i + 1) + " is on another line");
    }

    const auto& lastGlyph = line.getGlyph (line.getNumGlyphs() - 1);
    const auto left = drawn.front().origin.x;
    const auto right = drawn.back().origin.x + lastGlyph.getRight() - lastGlyph.getLeft();
    const juce::Rectangle<float> lineBox (left, drawn.front().origin.y - font.getAscent(), right - left, font.getHeight());

    if (! button.getLocalBounds().toFloat().contains (lineBox))
        faults.add ("the text reaches out of the button: " + lineBox.toString());

    const auto jucesHeight = juce::LookAndFeel_V4().getTextButtonFont (button, button.getHeight()).getHeight();

    if (font.getHeight() < 0.85f * jucesHeight)
        faults.add ("font height " + juce::String (font.getHeight()) + " for JUCE's " + juce::String (jucesHeight));

    return faults.joinIntoString ("; ");
}

using EditorGlyphs = EditorFixture;
} // namespace

TEST_F (EditorGlyphs, StepButtonsDrawTriangleArrowsInATypefaceWithoutArrowGlyphs)
{
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains ("Liberation Sans")) << "the fonts-liberation package is missing";
    const DefaultTypefaceWithoutArrows typeface;

    openEditor();
    ASSERT_TRUE (children->complete);
    editor->setSize (1920, 800);

    struct Arrow { juce::TextButton* button; bool pointsRight; const char* name; };

    for (const auto& arrow : { Arrow { children->presetDownButton, false, "down" }, Arrow { children->presetUpButton, true, "up" } })
    {
        auto& button = *arrow.button;

        // The same text drawn as text in this typeface is no arrow, or this test would prove nothing. That holds where JUCE
        // draws it from this typeface; where JUCE takes the missing glyph from a fallback typeface, text shows the arrow too.
        juce::TextButton asText (button.getButtonText());
        for (const auto colourId : { juce::TextButton::buttonColourId, juce::TextButton::textColourOffId })
            asText.setColour (colourId, button.findColour (colourId));
        asText.setSize (button.getWidth(), button.getHeight());
        const auto textFont = asText.getLookAndFeel().getTextButtonFont (asText, asText.getHeight());

        if (typefaceDrawing (textFont, asText.getButtonText()) == textFont.getTypefacePtr()->getName())
            ASSERT_FALSE (shapeInside (asText).isTrianglePointing (arrow.pointsRight)) << arrow.name << ": " << shapeInside (asText).describe();

        const auto shape = shapeInside (button);
        EXPECT_TRUE (shape.isTrianglePointing (arrow.pointsRight)) << arrow.name << ": " << shape.describe();
        EXPECT_FALSE (shape.isTrianglePointing (! arrow.pointsRight)) << arrow.name;
        const auto centre = button.getLocalBounds().reduced (outlineMargin).withZeroOrigin().toFloat().getCentre();
        EXPECT_NEAR (shape.bounds.toFloat().getCentreX(), centre.x, 1.5f) << arrow.name;
        EXPECT_NEAR (shape.bounds.toFloat().getCentreY(), centre.y, 1.5f) << arrow.name;
    }
}

// JUCE 7 has no glyph fallback: a character that the default typeface lacks shows as a box. The Latin-1 characters are in
// every default typeface JUCE picks; anything beyond them is drawn as a shape, as the step buttons' arrows are.
TEST_F (EditorGlyphs, EveryTextTheEditorSetsInATypefaceIsLatin1)
{
    openEditor();

    juce::StringArray texts;
    collectDrawnTexts (*editor, texts);

    for (const auto& caption : faceplateCaptions (window().getLocalBounds()))
        texts.add (caption.text);

    const auto credits = makeCreditsBoxOptions();
    texts.addArray ({ credits.getTitle(), credits.getMessage(), credits.getButtonText (0), credits.getButtonText (1) });

    EXPECT_GT (texts.size(), 100);

    for (const auto& text : texts)
        EXPECT_TRUE (isLatin1 (text)) << text;
}

// The sequencer switch grows with the faceplate, its width and JUCE's font for its text by different rules, and JUCE fits
// a text button's text into up to two lines: at every size the editor allows its text must still show on one line, whole.
TEST_F (EditorGlyphs, SequencerSwitchShowsItsTextOnOneLineWholeAtEverySize)
{
    openEditor();
    ASSERT_TRUE (children->complete);
    const auto& limits = *editor->getConstrainer();
    juce::StringArray faults;

    const auto check = [&] (int width, int height)
    {
        editor->setSize (width, height);
        const auto fault = faultsOfDrawnText (*children->seqOnButton);

        if (fault.isNotEmpty())
            faults.add (juce::String (width) + "x" + juce::String (height) + " (button "
                        + children->seqOnButton->getBounds().toString() + "): " + fault);
    };

    // The button's size follows the faceplate's width alone. The editor's width decides it at the largest height, its
    // height at the largest width whenever the height is the narrower: between them, every faceplate the editor shows.
    for (int width = limits.getMinimumWidth(); width <= limits.getMaximumWidth(); ++width)
        check (width, limits.getMaximumHeight());

    for (int height = limits.getMinimumHeight(); height < limits.getMaximumHeight(); ++height)
        check (limits.getMaximumWidth(), height);

    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " sizes:\n" << faults.joinIntoString ("\n");
}
