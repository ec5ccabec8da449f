/*
 * Paints the faceplate picture: wood-grain cheeks on both sides, then a panel with screws, the
 * program block with its display and keypad, the sequencer well, a heading, and the synthesizer
 * sections with knob skirts, switch slots and labels. The display, keypad, preset buttons, knobs
 * and switches are placed by the editor's faceplate layout evaluated on pictureArea, so the
 * painted features line up with the controls the editor puts over them. Section boxes, the heading
 * and the screws use fixed picture coordinates. paintFaceplate's order matters, because each
 * painter draws over the ones before it.
 */
#include "ArtworkHelpers.h"
#include "ArtworkPainters.h"

#include "editor/FaceplateLayout.h"

#include <map>

namespace
{
constexpr auto pi = juce::MathConstants<float>::pi;

// The picture size comes from the layout header, so the editor and this painter agree on it.
constexpr int pictureWidth = faceplatePictureWidth, pictureHeight = faceplatePictureHeight;
// The cheeks cover x 0 to 56 and 2120 to the picture's right edge; the panel fills the span
// between them.
constexpr int leftCheekRight = 56, rightCheekLeft = 2120;

// Panel colours.
const juce::Colour panelTop (0xff222527), panelBottom (0xff181a1c);
const juce::Colour lineColour (0xffa9adaf);
const juce::Colour headingColour (0xfff2f0ea);
const juce::Colour labelColour (0xffdedcd4);
const juce::Colour tickColour (0xffd2d0c8);
const juce::Colour accentColour (0xffc9362e);

/** The faceplate area that maps picture pixels onto themselves: the layout's functions then give picture pixels. */
const juce::Rectangle<int> pictureArea { (int) faceplateShownX, (int) faceplateShownY,
                                         (int) faceplateShownWidth, (int) faceplateShownHeight };

/** Knob angles as the panel knobs carry them; the picture's pointer sits 13 degrees short of the slider's angle. */
constexpr float knobPointerOffset = (32.0f - 45.0f) * pi / 180.0f;
// The travel starts at 1.25 pi, 225 degrees clockwise from up (lower left), minus the 13-degree
// pointer offset.
constexpr float knobFirstAngle = pi * 1.25f + knobPointerOffset;
// The travel ends at 2.7777778 pi, 500 degrees, so the knob sweeps about 1.528 pi, roughly 275
// degrees.
constexpr float knobLastAngle = pi * 2.7777778f + knobPointerOffset;

/** A section outline with its heading set into the top line. */
void drawSection (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& heading)
{
    // The extra 24 pixels on the heading width leave 12 pixels of open line on each side of the
    // text.
    const auto font = panelFont (19.0f, true, 0.12f);
    const auto textWidth = panelTextWidth (font, heading) + 24.0f;
    const auto corner = 10.0f;

    juce::Path outline;
    const auto gapLeft = box.getCentreX() - textWidth * 0.5f, gapRight = box.getCentreX() + textWidth * 0.5f;
    // The outline starts at the gap's right end and runs clockwise round the box back to the gap's
    // left end, so the top line stays open where the heading sits.
    outline.startNewSubPath (gapRight, box.getY());
    outline.lineTo (box.getRight() - corner, box.getY());
    outline.quadraticTo (box.getRight(), box.getY(), box.getRight(), box.getY() + corner);
    outline.lineTo (box.getRight(), box.getBottom() - corner);
    outline.quadraticTo (box.getRight(), box.getBottom(), box.getRight() - corner, box.getBottom());
    outline.lineTo (box.getX() + corner, box.getBottom());
    outline.quadraticTo (box.getX(), box.getBottom(), box.getX(), box.getBottom() - corner);
    outline.lineTo (box.getX(), box.getY() + corner);
    outline.quadraticTo (box.getX(), box.getY(), box.getX() + corner, box.getY());
    outline.lineTo (gapLeft, box.getY());

    g.setColour (lineColour);
    g.strokePath (outline, juce::PathStrokeType (2.2f));

    // The heading is centred 1 pixel below the top line, so the line passes through the middle of
    // the text.
    drawCentredText (g, heading, { box.getCentreX(), box.getY() + 1.0f }, font, headingColour);
}

void drawLabel (juce::Graphics& g, const juce::String& text, float centreX, float centreY)
{
    drawCentredText (g, text, { centreX, centreY }, panelFont (15.0f, true, 0.05f), labelColour);
}

void drawKnobSkirt (juce::Graphics& g, juce::Point<float> centre)
{
    // The recessed ring the knob stands in.
    g.setColour (juce::Colour (0xff0b0c0d));
    // This recess is 84 pixels across, a radius of 42; the scale marks start at 46, just outside
    // it.
    g.fillEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (centre));
    g.setColour (juce::Colour (0xff4b5154));
    g.drawEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (centre), 1.6f);

    // Eleven scale marks along the pointer's travel, the ends and the middle longer.
    for (int k = 0; k <= 10; ++k)
    {
        // With k from 0 to 10, k = 5 falls exactly halfway along the travel, and so it is drawn
        // long.
        const auto angle = knobFirstAngle + (knobLastAngle - knobFirstAngle) * (float) k / 10.0f;
        const auto isLong = k == 0 || k == 5 || k == 10;
        g.setColour (tickColour);
        g.drawLine (juce::Line<float> (pointOnCircle (centre, 46.0f, angle),
                                       pointOnCircle (centre, isLong ? 56.0f : 52.0f, angle)),
                    isLong ? 2.8f : 2.2f);
    }
}

void drawSwitchSlot (juce::Graphics& g, const PanelSwitchPosition& s)
{
    // The slot is 70% of the switch's width and 94% of its height, centred on the switch's
    // position.
    const auto slot = juce::Rectangle<float> (s.width * 0.70f, s.height * 0.94f).withCentre ({ s.x, s.y });

    g.setColour (juce::Colour (0xff5d6366));
    // A lighter rim 3 pixels wider is filled first, then the black slot over it.
    g.fillRoundedRectangle (slot.expanded (3.0f), 7.0f);
    g.setColour (juce::Colour (0xff060707));
    g.fillRoundedRectangle (slot, 5.0f);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre)
{
    juce::ColourGradient head (juce::Colour (0xff9fa4a6), centre.translated (-4.0f, -4.0f),
                               juce::Colour (0xff3c4042), centre.translated (6.0f, 6.0f), false);
    g.setGradientFill (head);
    g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (centre));
    g.setColour (juce::Colour (0xff1a1c1d));
    g.drawLine (centre.x - 6.0f, centre.y - 2.5f, centre.x + 6.0f, centre.y + 2.5f, 2.4f);
    g.drawLine (centre.x - 2.5f, centre.y + 6.0f, centre.x + 2.5f, centre.y - 6.0f, 2.4f);
}

juce::Rectangle<float> floatBounds (juce::Rectangle<int> r) { return r.toFloat(); }

void drawPanel (juce::Graphics& g)
{
    // The panel runs from x 56 to 2120, 2064 pixels wide, over the full height.
    const juce::Rectangle<float> panel ((float) leftCheekRight, 0.0f, (float) (rightCheekLeft - leftCheekRight), (float) pictureHeight);
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, (float) pictureHeight, false));
    g.fillRect (panel);

    // Shadows where the panel meets the cheeks, and a lit top edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x90000000), panel.getX(), 0.0f,
                                             juce::Colour (0x00000000), panel.getX() + 14.0f, 0.0f, false));
    // Each cheek shadow fades to clear over 14 pixels into the panel.
    g.fillRect (panel.withWidth (14.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x90000000), panel.getRight(), 0.0f,
                                             juce::Colour (0x00000000), panel.getRight() - 14.0f, 0.0f, false));
    g.fillRect (panel.withLeft (panel.getRight() - 14.0f));

    g.setColour (juce::Colour (0xff3b4043));
    // A lit line sits 1 pixel below the shown region's top, and a dark 3-pixel band sits at its
    // bottom.
    g.fillRect (panel.getX(), faceplateShownY + 1.0f, panel.getWidth(), 2.0f);
    g.setColour (juce::Colour (0xff0a0b0b));
    g.fillRect (panel.getX(), faceplateShownY + faceplateShownHeight - 3.0f, panel.getWidth(), 3.0f);

    // The screws sit 16 pixels inside the cheek edges (72 - 56 and 2120 - 2104).
    for (const auto& p : { juce::Point<float> (72.0f, 44.0f), juce::Point<float> (72.0f, 676.0f),
                           juce::Point<float> (2104.0f, 44.0f), juce::Point<float> (2104.0f, 676.0f) })
        drawScrew (g, p);
}

void drawProgrammer (juce::Graphics& g)
{
    drawSection (g, { 84.0f, 62.0f, 237.0f, 476.0f }, "PROGRAM");
    drawLabel (g, "BANK  -  NUMBER", 204.5f, 98.0f);

    // The display window: a dark smoked-glass pane in a bezel.
    const auto display = floatBounds (presetDisplayBounds (pictureArea));
    // The bezel stays clear of the keypad's top row just below.
    g.setColour (juce::Colour (0xff5a6063));
    // The bezel grows 7 pixels sideways and upward but only 1 pixel downward.
    g.fillRoundedRectangle (display.withTrimmedBottom (-1.0f).expanded (7.0f, 0.0f).withTrimmedTop (-7.0f), 6.0f);
    g.setColour (juce::Colour (0xff020202));
    // The black rim grows 4 pixels sideways and upward, with nothing added below.
    g.fillRoundedRectangle (display.expanded (4.0f, 0.0f).withTrimmedTop (-4.0f), 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff160707), 0.0f, display.getY(),
                                             juce::Colour (0xff070202), 0.0f, display.getBottom(), false));
    g.fillRoundedRectangle (display, 4.0f);
    g.setColour (juce::Colour (0x18ffffff));
    // A faint sheen covers the top 35% of the glass, inset 4 by 3 pixels.
    g.fillRoundedRectangle (display.withHeight (display.getHeight() * 0.35f).reduced (4.0f, 3.0f), 3.0f);

    // The keypad.
    for (int digit = 0; digit <= 9; ++digit)
    {
        // Each key is inset 5 pixels sideways and 8 vertically from its layout cell, then moved 2
        // pixels down.
        const auto key = floatBounds (keypadKeyBounds (pictureArea, digit)).reduced (5.0f, 8.0f).translated (0.0f, 2.0f);
        g.setColour (juce::Colour (0xff050606));
        // The shadow is 3 pixels larger than the key and offset 2 pixels down.
        g.fillRoundedRectangle (key.expanded (3.0f).translated (0.0f, 2.0f), 8.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4f52), 0.0f, key.getY(),
                                                 juce::Colour (0xff2a2e30), 0.0f, key.getBottom(), false));
        g.fillRoundedRectangle (key, 7.0f);
        g.setColour (juce::Colour (0xff6b7174));
        g.drawRoundedRectangle (key.reduced (1.0f), 6.0f, 1.5f);
        drawCentredText (g, juce::String (digit), key.getCentre().translated (0.0f, 1.0f),
                         panelFont (26.0f, true, 0.0f), juce::Colour (0xfff0eee6));
    }

    // The places of the two preset step buttons.
    for (const auto& button : { floatBounds (presetDownButtonBounds (pictureArea)), floatBounds (presetUpButtonBounds (pictureArea)) })
    {
        g.setColour (juce::Colour (0xff050606));
        g.fillRoundedRectangle (button.expanded (3.0f), 7.0f);
        g.setColour (juce::Colour (0xff202425));
        g.fillRoundedRectangle (button, 6.0f);
    }

    // Both labels sit on the fixed line y = 520, centred under their buttons.
    drawLabel (g, "DOWN", presetDownButtonBounds (pictureArea).toFloat().getCentreX(), 520.0f);
    drawLabel (g, "UP", presetUpButtonBounds (pictureArea).toFloat().getCentreX(), 520.0f);
}

void drawSequencerArea (juce::Graphics& g)
{
    drawSection (g, { 327.0f, 62.0f, 315.0f, 476.0f }, "SEQUENCER");

    // The well sits 5 pixels inside the SEQUENCER box on each side: 327 + 5 = 332 and 315 - 10 =
    // 305.
    const juce::Rectangle<float> area (332.0f, 140.0f, 305.0f, 330.0f);
    g.setColour (juce::Colour (0xff050606));
    g.fillRoundedRectangle (area.expanded (3.0f), 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f2325), 0.0f, area.getY(),
                                             juce::Colour (0xff181b1d), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (juce::Colour (0xff3a3f42));
    g.drawRoundedRectangle (area.reduced (1.0f), 8.0f, 1.5f);
}

void drawHeading (juce::Graphics& g)
{
    const auto font = panelFont (34.0f, true, 0.14f);
    g.setColour (headingColour);
    g.setFont (font);
    g.drawText ("POLYPHONIC  SYNTHESIZER", juce::Rectangle<float> (1430.0f, 44.0f, 660.0f, 42.0f),
                juce::Justification::centredLeft, false);

    // Two thin bands under the painted line.
    g.setColour (accentColour);
    // The accent band spans the same 660-pixel width as the heading text box above it.
    g.fillRect (1430.0f, 140.0f, 660.0f, 5.0f);
    g.setColour (juce::Colour (0xff8d9294));
    g.fillRect (1430.0f, 150.0f, 660.0f, 2.0f);
}

void drawSynthesizerSections (juce::Graphics& g)
{
    // Rows of controls: a row's heading line lies 82 pixels above its knobs' centres, its label line 64 above.
    constexpr float rowTop[] = { 52.0f, 202.0f, 352.0f, 502.0f };
    // The rows are 150 pixels apart and 138 high, which leaves 12-pixel gaps between the boxes.
    constexpr float rowHeight = 138.0f;

    drawSection (g, { 660.0f, rowTop[0], 582.0f, rowHeight }, "OSCILLATOR A");
    drawSection (g, { 660.0f, rowTop[1], 582.0f, rowHeight }, "OSCILLATOR B");
    drawSection (g, { 660.0f, rowTop[2], 454.0f, rowHeight }, "POLY-MOD");
    drawSection (g, { 1124.0f, rowTop[2], 118.0f, rowHeight }, "UNISON");
    drawSection (g, { 660.0f, rowTop[3], 582.0f, rowHeight }, "LFO");
    // MIXER spans rows 0 to 2: 352 + 138 - 52 = 438 pixels high.
    drawSection (g, { 1254.0f, rowTop[0], 112.0f, rowTop[2] + rowHeight - rowTop[0] }, "MIXER");
    drawSection (g, { 1254.0f, rowTop[3], 112.0f, rowHeight }, "GLIDE");
    drawSection (g, { 1420.0f, rowTop[1], 530.0f, rowHeight }, "FILTER");
    drawSection (g, { 1420.0f, rowTop[2], 530.0f, rowHeight }, "FILTER ENVELOPE");
    drawSection (g, { 1420.0f, rowTop[3], 530.0f, rowHeight }, "AMPLIFIER ENVELOPE");
    // MASTER spans rows 1 to 3: 502 + 138 - 202 = 438 pixels high.
    drawSection (g, { 1982.0f, rowTop[1], 130.0f, rowTop[3] + rowHeight - rowTop[1] }, "MASTER");

    // What each control is called on the panel.
    const std::map<juce::String, juce::String> names {
        { "osca_freq", "FREQUENCY" }, { "osca_pw", "PULSE WIDTH" }, { "osca_volume", "OSC A" },
        { "oscb_freq", "FREQUENCY" }, { "oscb_fine", "FINE" }, { "oscb_pw", "PULSE WIDTH" }, { "oscb_volume", "OSC B" },
        { "pmod_filter_env", "FILTER ENV" }, { "pmod_oscb", "OSC B" }, { "noise", "NOISE" },
        { "lfo_freq", "FREQUENCY" }, { "lfo_amount", "AMOUNT" }, { "glide", "" },
        { "vcf_freq", "CUTOFF" }, { "vcf_reso", "RESONANCE" }, { "vcf_env_amount", "ENV AMOUNT" },
        { "vcf_attack", "ATTACK" }, { "vcf_decay", "DECAY" }, { "vcf_sustain", "SUSTAIN" }, { "vcf_release", "RELEASE" },
        { "vca_attack", "ATTACK" }, { "vca_decay", "DECAY" }, { "vca_sustain", "SUSTAIN" }, { "vca_release", "RELEASE" },
        { "master_tune", "TUNE" }, { "main_volume", "VOLUME" },
        { "oscb_sync", "SYNC" }, { "osca_saw", "SAW" }, { "osca_tri", "TRI" }, { "osca_square", "PULSE" },
        { "oscb_saw", "SAW" }, { "oscb_tri", "TRI" }, { "oscb_square", "PULSE" },
        { "pmod_freq_a", "FREQ A" }, { "pmod_vcf", "FILTER" }, { "unison", "" },
        { "lfo_shape", "SHAPE" }, { "lfo_dest_freq", "FREQ" }, { "lfo_dest_pwm", "PW" }, { "lfo_dest_filter", "FILTER" },
        { "vcf_keyboard", "KEYBOARD" } };

    // The lambda returns 18 pixels below the top of the last row that starts above y. A knob at y
    // = 280 is past 52 and 202 but not 352, so its label goes on 220. A y at or above 52 gets
    // rowTop[0] itself.
    const auto rowLabelLine = [&rowTop] (float y)
    {
        auto line = rowTop[0];
        for (const auto top : rowTop)
            if (y > top)
                line = top + 18.0f;
        return line;
    };

    for (const auto& knob : panelKnobLayout)
    {
        drawKnobSkirt (g, { knob.x, knob.y });
        // names.at throws std::out_of_range for any parameterId missing from the map, so every
        // knob and switch in the layout needs an entry; empty names draw nothing visible.
        drawLabel (g, names.at (knob.parameterId), knob.x, rowLabelLine (knob.y));
    }

    // Switches label on their row's label line, except grouped ones, which sit under their group's bracket.
    const auto isGrouped = [] (const juce::String& id) { return id.startsWith ("pmod_") || id.startsWith ("lfo_dest_"); };
    for (const auto& s : panelSwitchLayout)
    {
        drawSwitchSlot (g, s);
        // A grouped switch's label goes 13 pixels above the switch's top edge; every other switch
        // uses its row's label line.
        const auto labelY = isGrouped (s.parameterId) ? s.y - s.height * 0.5f - 13.0f : rowLabelLine (s.y);
        drawLabel (g, names.at (s.parameterId), s.x, labelY);
    }

    // Position legends of the switches whose positions are not plain off and on.
    const auto legend = panelFont (12.0f, true, 0.04f);
    for (const auto& s : panelSwitchLayout)
    {
        const juce::String id (s.parameterId);

        // The three legends sit 42 pixels to the right, 30 pixels apart, centred on the switch's
        // middle.
        if (id == "vcf_keyboard")
        {
            drawCentredText (g, "FULL", { s.x + 42.0f, s.y - 30.0f }, legend, labelColour);
            drawCentredText (g, "HALF", { s.x + 42.0f, s.y }, legend, labelColour);
            drawCentredText (g, "OFF", { s.x + 42.0f, s.y + 30.0f }, legend, labelColour);
        }
        else if (id == "lfo_shape")
        {
            drawCentredText (g, "SQR", { s.x + 32.0f, s.y - 28.0f }, legend, labelColour);
            drawCentredText (g, "TRI", { s.x + 32.0f, s.y + 28.0f }, legend, labelColour);
        }
    }

    // Brackets over grouped switches.
    const auto bracket = [&g] (float left, float right, float y, const juce::String& text)
    {
        // The bracket leaves a gap of half the text width plus 8 pixels on each side of its middle
        // for the caption.
        const auto font = panelFont (12.0f, true, 0.1f);
        const auto gap = panelTextWidth (font, text) * 0.5f + 8.0f;
        const auto middle = (left + right) * 0.5f;
        g.setColour (lineColour.withAlpha (0.8f));
        // The ends drop 6 pixels below the bar, so the bracket opens downward over the switches.
        g.drawLine (left, y + 6.0f, left, y, 1.6f);
        g.drawLine (left, y, middle - gap, y, 1.6f);
        g.drawLine (middle + gap, y, right, y, 1.6f);
        g.drawLine (right, y, right, y + 6.0f, 1.6f);
        drawCentredText (g, text, { middle, y }, font, labelColour);
    };

    // The brackets lie 18 pixels below their row's top, on the same line as the row's other
    // labels.
    bracket (992.0f, 1104.0f, rowTop[2] + 18.0f, "DESTINATION");
    bracket (1026.0f, 1208.0f, rowTop[3] + 18.0f, "DESTINATION");
}
} // namespace

juce::Image paintFaceplate()
{
    // The RGB image has no alpha channel; the final argument clears it before painting.
    juce::Image image (juce::Image::RGB, pictureWidth, pictureHeight, true);

    // The two cheeks use different seeds, so their grain differs.
    paintWoodGrain (image, { 0, 0, leftCheekRight, pictureHeight }, 11);
    paintWoodGrain (image, { rightCheekLeft, 0, pictureWidth - rightCheekLeft, pictureHeight }, 29);

    // The grain is written pixel by pixel before this context is made; the panel covers only the
    // span between the cheeks, so the grain stays visible.
    juce::Graphics g (image);
    drawPanel (g);
    drawProgrammer (g);
    drawSequencerArea (g);
    drawHeading (g);
    drawSynthesizerSections (g);
    return image;
}
