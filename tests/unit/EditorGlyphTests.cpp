#include "editor/FaceplateLayout.h"
#include "editor/StepArrowButton.h"
#include "unit/EditorTestSupport.h"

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
