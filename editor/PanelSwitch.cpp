/*
 * Draws and drives a lever switch of two or three positions bound to one value-tree parameter. The
 * free functions hold the arithmetic: panelSwitchPosition reads the lever position from a raw
 * value, panelSwitchValueAfter picks the value a click writes, and panelSwitchTravel with
 * panelSwitchGeometry turn a position into rectangles. A click writes the parameter inside a
 * change gesture. The switch repaints only when parameterChanged fires and schedules an async
 * update, so its own clicks and outside changes reach the screen the same way.
 */
#include "editor/PanelSwitch.h"

#include "engine/CcParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour bodyFillColour { 0xff080a0a };
const juce::Colour bodyOutlineColour { 0xff383d3e };
const juce::Colour leverTopColour { 0xff555a5b };
const juce::Colour leverBottomColour { 0xff171a1b };
const juce::Colour ridgeColour { 0xff777d7e };
constexpr float cornerSize = 2.0f;
} // namespace

int panelSwitchPosition (float value, int numPositions) noexcept
{
    // The same thresholds that turn these values into data bytes; a fraction never reaches the next whole value.
    const auto wholeValue = value >= 0.0f ? (int) std::floor (std::min (value, 128.0f)) : -1;
    // For example, 63.9 becomes 63, and both negative values and NaN become -1, since the
    // comparison fails for NaN.
    return switchPositionForValue (wholeValue, numPositions);
}

int panelSwitchValueAfter (int position, int numPositions, int onValue) noexcept
{
    // The position wraps to 0 from the top: position 1 of 2 and position 2 of 3 both go to 0.
    // numPositions must not be zero; the constructor holds it to 2 or 3.
    const auto next = (position + 1) % numPositions;

    if (numPositions == 3)
        return switchValueForPosition (next, 3);

    // On two positions the values are only onValue and 0. From position 0 with onValue 127 a click
    // writes 127, and from position 1 it writes 0.
    return next == 1 ? onValue : 0;
}

float panelSwitchTravel (int position, int numPositions) noexcept
{
    // Three positions give the travels 0, 0.5 and 1.
    if (numPositions == 3)
        return (float) position * 0.5f;

    // On two positions every position other than 1 shows the lever down.
    return position == 1 ? 1.0f : 0.0f;
}

PanelSwitchGeometry panelSwitchGeometry (float width, float height, float travel)
{
    const auto w = width, h = height;
    // The body is inset by 22 percent of the width on each side and 8 percent of the height at top
    // and bottom. A 28 by 52 switch gets a body at (6.16, 4.16) of 15.68 by 43.68. The max calls
    // stop a negative size.
    const juce::Rectangle<float> body { 0.22f * w, 0.08f * h,
                                        std::max (0.0f, w - 0.44f * w), std::max (0.0f, h - 0.16f * h) };

    const auto leverH = body.getHeight() * 0.38f;
    // Travel 0 puts the lever's bottom on the body's bottom and travel 1 puts its top on the
    // body's top. In the 43.68 high body the lever is 16.6 high and its y runs from 31.24 down to
    // 4.16.
    const auto leverY = body.getY() + body.getHeight() - leverH - (body.getHeight() - leverH) * travel;
    const juce::Rectangle<float> lever { body.getX() - 2.0f, leverY, body.getWidth() + 4.0f, leverH };

    // The ridges are inset 3 pixels from each end of the lever, which overhangs the body by 2
    // pixels on each side. A lever 6 pixels wide or less leaves ridgeLeft not below ridgeRight, so
    // hasRidges is false.
    PanelSwitchGeometry geometry { body, lever, {}, lever.getX() + 3.0f, lever.getRight() - 3.0f };

    // The three ridges sit at the quarter points of the lever's height, rounded to whole pixel
    // rows as drawHorizontalLine needs.
    for (int k = 1; k <= 3; ++k)
        geometry.ridgeRows[(size_t) (k - 1)] = juce::roundToInt (leverY + (float) k * leverH * 0.25f);

    return geometry;
}

//==============================================================================
PanelSwitch::PanelSwitch (juce::AudioProcessorValueTreeState& tree,
                          const juce::String& parameterID,
                          int positions,
                          int valueWhenOn,
                          juce::String tooltip)
    : valueTreeState (tree),
      paramID (parameterID),
      parameter (tree.getParameter (parameterID)),
      rawValue (tree.getRawParameterValue (parameterID)),
      numPositions (juce::jlimit (2, 3, positions)),
      onValue (juce::jlimit (1, 127, valueWhenOn))
{
    // The listener is registered by the same paramID that the destructor removes. parameter and
    // rawValue stay null for an unknown ID, and getPosition and mouseUp allow for that.
    valueTreeState.addParameterListener (paramID, this);
    setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PanelSwitch::~PanelSwitch()
{
    // Drops a repaint that is still queued before the listener is removed.
    cancelPendingUpdate();
    valueTreeState.removeParameterListener (paramID, this);
}

int PanelSwitch::getPosition() const
{
    // Without a raw value, the switch reads 0.
    const auto value = rawValue != nullptr ? rawValue->load() : 0.0f;
    return panelSwitchPosition (value, numPositions);
}

void PanelSwitch::mouseUp (const juce::MouseEvent&)
{
    // A switch whose ID named no parameter ignores clicks.
    if (parameter == nullptr)
        return;

    // The next value is derived from the position currently read from the parameter, so a change
    // made elsewhere is taken into account.
    const auto newValue = panelSwitchValueAfter (getPosition(), numPositions, onValue);

    // No repaint here: the change comes back through parameterChanged, like every other change.
    parameter->beginChangeGesture();
    // The raw value is normalised to the parameter's 0 to 1 range before the host is notified.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) newValue));
    parameter->endChangeGesture();
}

void PanelSwitch::paint (juce::Graphics& g)
{
    // The geometry is recomputed from the current size and position on every paint, so nothing
    // needs updating in resized.
    const auto geometry = panelSwitchGeometry ((float) getWidth(), (float) getHeight(),
                                               panelSwitchTravel (getPosition(), numPositions));
    const auto& body = geometry.body;
    const auto& lever = geometry.lever;

    g.setColour (bodyFillColour);
    g.fillRoundedRectangle (body, cornerSize);
    g.setColour (bodyOutlineColour);
    g.drawRoundedRectangle (body, cornerSize, 1.0f);

    // The lever's gradient runs vertically from its top edge to its bottom edge.
    g.setGradientFill (juce::ColourGradient (leverTopColour, lever.getX(), lever.getY(),
                                             leverBottomColour, lever.getX(), lever.getBottom(), false));
    g.fillRoundedRectangle (lever, cornerSize);

    if (geometry.hasRidges())
    {
        g.setColour (ridgeColour);

        for (auto row : geometry.ridgeRows)
            g.drawHorizontalLine (row, geometry.ridgeLeft, geometry.ridgeRight);
    }
}

void PanelSwitch::parameterChanged (const juce::String&, float)
{
    // Several changes that arrive before the message thread runs are merged by the AsyncUpdater
    // into one repaint.
    triggerAsyncUpdate();
}

void PanelSwitch::handleAsyncUpdate()
{
    repaint();
}
