/*
 * Unit tests for the panel switch. A set of free functions maps a value to a position, then to a
 * travel in 0..1, then to body, lever and ridge rectangles. A PanelSwitch component is bound by
 * identifier to a parameter in a QuorvelAudioProcessor's tree. Each mouse release steps that
 * parameter one position inside a host gesture. The component learns of every change, whoever made
 * it, through a parameter listener, and repaints later on the message thread. Each TEST_F gets a
 * fresh fixture, so parameters start at their defaults unless a case sets them first.
 */
#include "editor/PanelSwitch.h"
#include "engine/QuorvelAudioProcessor.h"

#include "support/ComponentProbes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Tolerance for the float layout coordinates, which the expected values give to four decimals at
// most.
constexpr float tolerance = 1.0e-3f;

/** Records the order in which a parameter reports gestures and value changes. */
struct ParameterEventLog : public juce::AudioProcessorParameter::Listener
{
    // Each listener call appends one entry, so the vector keeps the exact interleaving of gesture
    // edges and value changes; the parameter index and the new value are ignored.
    void parameterValueChanged (int, float) override           { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;
};

class PanelSwitchTest : public testing::Test
{
protected:
    // Reads the parameter's plain, unnormalised value, on the same scale as the cases' values such
    // as 127.
    float valueOf (const juce::String& paramID) const
    {
        return processor.parameters.getRawParameterValue (paramID)->load();
    }

    void setValue (const juce::String& paramID, float value)
    {
        auto* parameter = processor.parameters.getParameter (paramID);
        // Converts the plain value to 0..1 first; setValueNotifyingHost then tells the parameter's
        // listeners, including any switch bound to it, as a host's automation would.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static void click (PanelSwitch& panelSwitch)
    {
        // Only mouseUp is sent, because the switch acts on release alone; the point is the middle
        // of a 28 by 52 switch, though the tests show the position does not matter.
        panelSwitch.mouseUp (mouseEventOn (panelSwitch, { 14.0f, 26.0f }));
    }

    QuorvelAudioProcessor processor;
};
} // namespace

// The lever travels inside the body. Down puts the lever's bottom at 31.2416 + 16.5984 = 47.84,
// the body's bottom (4.16 + 43.68). Up puts its top at the body's top, 4.16. Middle sits halfway:
// (4.16 + 31.2416) / 2 = 17.7008. Each set of ridge rows falls inside the lever at that position.
TEST (PanelSwitchGeometry, PlacesBodyLeverAndRidgesOfEachPosition)
{
    struct Case { const char* position; float travel; float leverY; std::array<int, 3> ridgeRows; };
    const Case cases[] {
        { "down",   0.0f, 31.2416f, { 35, 40, 44 } },
        { "middle", 0.5f, 17.7008f, { 22, 26, 30 } },
        { "up",     1.0f, 4.16f,    { 8, 12, 17 } },
    };

    for (const auto& c : cases)
    {
        const auto geometry = panelSwitchGeometry (28.0f, 52.0f, c.travel);

        expectRectangleNear (geometry.body, { 6.16f, 4.16f, 15.68f, 43.68f }, c.position);
        expectRectangleNear (geometry.lever, { 4.16f, c.leverY, 19.68f, 16.5984f }, c.position);
        EXPECT_EQ (geometry.ridgeRows, c.ridgeRows) << c.position;
        EXPECT_TRUE (geometry.hasRidges()) << c.position;
        // The ridges run one pixel in from each side of the body: 6.16 + 1 = 7.16 and 6.16 + 15.68
        // - 1 = 20.84.
        EXPECT_NEAR (geometry.ridgeLeft, 7.16f, tolerance) << c.position;
        EXPECT_NEAR (geometry.ridgeRight, 20.84f, tolerance) << c.position;
    }
}

TEST (PanelSwitchGeometry, DrawsRidgesOnlyWhenTheBodyIsWiderThanTwoPixels)
{
    struct Case { float width; bool ridges; };
    // Widths 3 and 4 bracket the point where ridges first appear; a zero width must give none.
    const Case cases[] { { 0.0f, false }, { 3.0f, false }, { 4.0f, true }, { 28.0f, true } };

    for (const auto& c : cases)
        EXPECT_EQ (panelSwitchGeometry (c.width, 52.0f, 0.0f).hasRidges(), c.ridges) << "width " << c.width;

    // A zero-sized switch must give an empty body, not a negative size.
    const auto flat = panelSwitchGeometry (0.0f, 0.0f, 1.0f);
    EXPECT_EQ (flat.body.getWidth(), 0.0f);
    EXPECT_EQ (flat.body.getHeight(), 0.0f);
}

// Two positions break at 64, three at 43 and 85. A fractional value just below a threshold stays
// in the lower position: 63.99 reads 0 and 84.9 reads 1.
TEST (PanelSwitchPosition, ReadsValuesByTheControlChangeThresholds)
{
    struct Case { int numPositions; float value; int position; };
    const Case cases[] {
        { 2, 0.0f, 0 }, { 2, 63.0f, 0 }, { 2, 63.99f, 0 }, { 2, 64.0f, 1 }, { 2, 127.0f, 1 },
        { 3, 0.0f, 0 }, { 3, 42.0f, 0 }, { 3, 42.9f, 0 }, { 3, 43.0f, 1 }, { 3, 84.0f, 1 }, { 3, 84.9f, 1 },
        { 3, 85.0f, 2 }, { 3, 127.0f, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (panelSwitchPosition (c.value, c.numPositions), c.position)
            << c.numPositions << " positions, value " << c.value;

    // Travel is position over the number of steps: position 1 of 2 is 1.0 and position 1 of 3 is
    // 0.5, so the middle lever lands halfway.
    EXPECT_EQ (panelSwitchTravel (0, 2), 0.0f);
    EXPECT_EQ (panelSwitchTravel (1, 2), 1.0f);
    EXPECT_EQ (panelSwitchTravel (1, 3), 0.5f);
    EXPECT_EQ (panelSwitchTravel (2, 3), 1.0f);
}

TEST_F (PanelSwitchTest, ClicksStepThroughThePositions)
{
    struct Case
    {
        const char* paramID;
        int positions;
        int onValue;
        float start;
        std::vector<float> afterEachClick;
    };

    // Each click advances one position and wraps from the last back to the first. Two positions
    // write 0 or the on value; three positions with an on value of 127 write 0, 64 and 127.
    // Starting at 63 reads position 0, so the first click writes 127; starting at 64 reads
    // position 1, so the click wraps to 0.
    const Case cases[] {
        { "osca_saw",     2, 127, 0.0f,   { 127.0f, 0.0f, 127.0f } },
        { "osca_saw",     2, 127, 63.0f,  { 127.0f } },
        { "osca_saw",     2, 127, 64.0f,  { 0.0f } },
        { "unison",       2, 100, 0.0f,   { 100.0f, 0.0f } },
        { "vcf_keyboard", 3, 127, 0.0f,   { 64.0f, 127.0f, 0.0f, 64.0f } },
        { "vcf_keyboard", 3, 127, 42.0f,  { 64.0f } },
        { "vcf_keyboard", 3, 127, 43.0f,  { 127.0f } },
        { "vcf_keyboard", 3, 127, 84.0f,  { 127.0f } },
        { "vcf_keyboard", 3, 127, 85.0f,  { 0.0f } },
        // Out-of-range arguments are clamped: two positions at the least, three at the most, on values 1..127.
        { "lfo_shape",    0, 127, 0.0f,   { 127.0f, 0.0f } },
        { "lfo_shape",    1, 127, 0.0f,   { 127.0f, 0.0f } },
        { "vcf_keyboard", 4, 127, 0.0f,   { 64.0f, 127.0f, 0.0f } },
        { "oscb_sync",    2, 0,   0.0f,   { 1.0f } },
        { "oscb_sync",    2, -5,  0.0f,   { 1.0f } },
        { "oscb_sync",    2, 200, 0.0f,   { 127.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        // The processor is shared by all cases, so each case sets its start value before building
        // the switch, whose first click depends on it.
        setValue (c.paramID, c.start);
        // The last argument is the tooltip text.
        PanelSwitch panelSwitch (processor.parameters, c.paramID, c.positions, c.onValue, "tip");

        for (size_t i = 0; i < c.afterEachClick.size(); ++i)
        {
            click (panelSwitch);
            EXPECT_EQ (valueOf (c.paramID), c.afterEachClick[i])
                << c.paramID << " with " << c.positions << " positions from " << c.start << ", click " << i + 1;
        }
    }
}

// A release must step the value whatever the button, location, drag or click count. Each step must
// arrive as one whole gesture: begin, one value change, end. From the default of 0 the four
// releases give 64, 127, a wrap to 0, then 64.
TEST_F (PanelSwitchTest, AnyMouseReleaseAdvancesOnePositionInsideAGesture)
{
    PanelSwitch panelSwitch (processor.parameters, "vcf_keyboard", 3, 127, "VCF Keyboard");
    panelSwitch.setSize (28, 52);

    struct Case { const char* what; juce::MouseEvent event; float valueAfter; };
    const Case cases[] {
        { "left click",              mouseEventOn (panelSwitch, { 14, 26 }), 64.0f },
        { "right click",             mouseEventOn (panelSwitch, { 14, 26 }, juce::ModifierKeys::rightButtonModifier), 127.0f },
        { "dragged off and released", mouseEventOn (panelSwitch, { -40, 300 }, juce::ModifierKeys::leftButtonModifier, 1, true), 0.0f },
        { "second half of a double click", mouseEventOn (panelSwitch, { 14, 26 }, juce::ModifierKeys::leftButtonModifier, 2), 64.0f },
    };

    auto* parameter = processor.parameters.getParameter ("vcf_keyboard");
    ParameterEventLog log;
    // Registered on the parameter itself, so it hears gesture edges as well as value changes.
    parameter->addListener (&log);

    for (const auto& c : cases)
    {
        log.events.clear();
        panelSwitch.mouseUp (c.event);

        EXPECT_EQ (valueOf ("vcf_keyboard"), c.valueAfter) << c.what;
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" })) << c.what;
    }

    // Removed while the log is still alive, because the parameter outlives this scope.
    parameter->removeListener (&log);
}

// Values set through the parameter rather than the switch must show in getPosition by the same
// thresholds as panelSwitchPosition.
TEST_F (PanelSwitchTest, ShowsTheParametersValueWhoeverSetIt)
{
    PanelSwitch twoPositions (processor.parameters, "osca_tri", 2, 127, "Osc A Triangle");
    PanelSwitch threePositions (processor.parameters, "vcf_keyboard", 3, 127, "VCF Keyboard");

    // Held by reference, so the cases test the switches built above.
    struct Case { const char* paramID; const PanelSwitch& panelSwitch; float value; int position; };
    const Case cases[] {
        { "osca_tri", twoPositions, 127.0f, 1 },
        { "osca_tri", twoPositions, 63.0f, 0 },
        { "osca_tri", twoPositions, 64.0f, 1 },
        { "vcf_keyboard", threePositions, 42.0f, 0 },
        { "vcf_keyboard", threePositions, 43.0f, 1 },
        { "vcf_keyboard", threePositions, 84.0f, 1 },
        { "vcf_keyboard", threePositions, 85.0f, 2 },
    };

    for (const auto& c : cases)
    {
        setValue (c.paramID, c.value);
        EXPECT_EQ (c.panelSwitch.getPosition(), c.position) << c.paramID << " at " << c.value;
    }

    // The constructor's last argument becomes the component's tooltip.
    EXPECT_EQ (twoPositions.getTooltip(), "Osc A Triangle");
}

// A worker thread makes 500 changes cycling through 0, 50 and 100 (positions 0, 1 and 2), then a
// final 127. The switch must not repaint on that thread. The updates it posts must collapse into
// exactly one repaint that reads the last position, 2.
TEST_F (PanelSwitchTest, ManyChangesFromAnotherThreadGiveOneRepaintShowingTheLatestValue)
{
    PanelSwitch panelSwitch (processor.parameters, "vcf_keyboard", 3, 127, "VCF Keyboard");
    panelSwitch.setSize (28, 52);
    auto& counter = RepaintCounter::attachTo (panelSwitch);

    std::vector<int> positionsAtRepaint;
    // Records the position at the moment each repaint runs, so the check shows what the repaint
    // actually read.
    counter.onRepaint = [&] { positionsAtRepaint.push_back (panelSwitch.getPosition()); };

    auto* parameter = processor.parameters.getParameter ("vcf_keyboard");

    // The message loop is not pumped while the other thread works, as on a busy host.
    std::thread automation ([parameter]
    {
        for (int i = 0; i < 500; ++i)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (i % 3) * 50.0f));

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (127.0f));
    });
    // Joining before any pumping makes every change happen before a single message is handled.
    automation.join();

    EXPECT_EQ (counter.fullRepaints, 0) << "nothing may repaint off the message thread";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.fullRepaints > 0; }));
    // Handles whatever is still queued after the first repaint, so a duplicate repaint would be
    // counted.
    pumpPendingMessages();

    EXPECT_EQ (counter.fullRepaints, 1);
    EXPECT_EQ (positionsAtRepaint, std::vector<int> { 2 });
}

// A click changes the parameter, but the component repaints only when the listener's asynchronous
// update runs. So there are no repaints straight after the click and at least one after pumping.
TEST_F (PanelSwitchTest, AClickRepaintsThroughTheParameterListener)
{
    PanelSwitch panelSwitch (processor.parameters, "osca_square", 2, 127, "Osc A Pulse/Square");
    panelSwitch.setSize (28, 52);
    auto& counter = RepaintCounter::attachTo (panelSwitch);

    click (panelSwitch);
    EXPECT_EQ (counter.fullRepaints, 0) << "the click itself does not repaint";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.fullRepaints > 0; }));
    EXPECT_EQ (panelSwitch.getPosition(), 1);
}

// An identifier missing from the tree leaves the switch unbound. It reads position 0, a click
// changes no parameter of the processor, and it paints exactly like a bound switch at 0.
TEST_F (PanelSwitchTest, AnIdentifierTheTreeLacksGivesADownSwitchThatIgnoresClicks)
{
    PanelSwitch unbound (processor.parameters, "no_such_switch", 2, 127, "no_such_switch");
    PanelSwitch boundAtZero (processor.parameters, "osca_saw", 2, 127, "Osc A Saw");

    // Reads every parameter's normalised value, so a change anywhere in the processor is caught.
    auto allValues = [this]
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    };

    const auto valuesBefore = allValues();
    click (unbound);
    EXPECT_EQ (allValues(), valuesBefore) << "a click on an unbound switch changed a parameter";
    EXPECT_EQ (unbound.getPosition(), 0);

    const auto unboundImage = renderComponent (unbound, 28, 52);
    const auto downImage = renderComponent (boundAtZero, 28, 52);

    // ASSERT stops at the first differing pixel instead of reporting every one.
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 28; ++x)
            ASSERT_EQ (unboundImage.getPixelAt (x, y), downImage.getPixelAt (x, y)) << "pixel " << x << ", " << y;
}

TEST_F (PanelSwitchTest, DestroyedSwitchIsNoLongerToldOfChanges)
{
    // A second switch is built in the storage of the first, on another parameter: were the first still registered with
    // its parameter, the tree would now tell the second of the first one's changes.
    alignas (PanelSwitch) std::byte storage[sizeof (PanelSwitch)];

    // Placement new into the byte array: each object here must be ended by an explicit destructor
    // call, and the storage is then reused.
    auto* first = new (storage) PanelSwitch (processor.parameters, "pmod_vcf", 2, 127, "Poly-Mod Filter");
    first->setSize (28, 52);
    RepaintCounter::attachTo (*first);
    setValue ("pmod_vcf", 127.0f);   // schedules a repaint that must not arrive
    // The destructor must unregister the listener and drop the repaint scheduled above, since the
    // next switch lives at the same address.
    first->~PanelSwitch();

    auto* second = new (storage) PanelSwitch (processor.parameters, "osca_saw", 2, 127, "Osc A Saw");
    second->setSize (28, 52);
    auto& counter = RepaintCounter::attachTo (*second);

    // A change to the first switch's parameter after it is gone; a listener still registered would
    // reach into the second switch's storage.
    setValue ("pmod_vcf", 0.0f);
    pumpPendingMessages();
    EXPECT_EQ (counter.fullRepaints, 0) << "the destroyed switch's parameter still reaches its storage";

    setValue ("osca_saw", 127.0f);
    // A change to the second switch's own parameter must still reach it.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.fullRepaints == 1; })) << "the second switch hears its own parameter";

    second->~PanelSwitch();
}

// Renders down and up, then checks colours at the centre column. Each ridge row shows the ridge
// colour. Four pixels inside the end of the body that the lever leaves uncovered show the body
// colour. The corner outside the body and lever is transparent.
TEST_F (PanelSwitchTest, PaintsBodyLeverAndRidgesWhereTheGeometryPutsThem)
{
    PanelSwitch panelSwitch (processor.parameters, "lfo_dest_filter", 2, 127, "LFO Dest Filter");

    const juce::Colour bodyColour (0xff080a0a);
    const juce::Colour ridgeColour (0xff777d7e);

    struct Case { float value; float travel; };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 127.0f, 1.0f } })
    {
        setValue ("lfo_dest_filter", c.value);
        const auto image = renderComponent (panelSwitch, 28, 52);
        // The same geometry the switch is drawn from, so the expected pixel positions match the
        // painting.
        const auto geometry = panelSwitchGeometry (28.0f, 52.0f, c.travel);
        const auto what = "value " + std::to_string (c.value);

        for (auto row : geometry.ridgeRows)
            EXPECT_EQ (image.getPixelAt (14, row), ridgeColour) << what << ", ridge row " << row;

        // The body shows in the half the lever left.
        const auto freeY = c.travel > 0.5f ? geometry.body.getBottom() - 4.0f : geometry.body.getY() + 4.0f;
        // Up (travel 1): 4.16 + 43.68 - 4 = 43.84, row 43, below the lever's bottom at about
        // 20.76. Down: 4.16 + 4 = 8.16, row 8, above the lever's top at 31.2416.
        EXPECT_EQ (image.getPixelAt (14, (int) freeY), bodyColour) << what;

        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << what << ": the faceplate shows around the switch";
    }
}
