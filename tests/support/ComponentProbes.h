#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

/** Counts a component's repaint requests without a window: a visible component reports every repaint() to its cached
    image before anything reaches a screen. Owned by the component once attached. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setVisible (true);
        component.setCachedComponentImage (counter);
        counter->fullRepaints = counter->partialRepaints = 0;   // attaching repaints once
        return *counter;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override    { ++fullRepaints; if (onRepaint) onRepaint(); return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++partialRepaints; return false; }
    void releaseResources() override {}

    int fullRepaints = 0;
    int partialRepaints = 0;
    std::function<void()> onRepaint;
};

/** Runs the message loop until the condition holds, giving up after a generous number of rounds. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition)
{
    for (int round = 0; round < 500 && ! condition(); ++round)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** Lets every message that is already queued be delivered. */
inline void pumpPendingMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

/** Sizes the component and paints it, children included, into a fresh transparent image (at least 1 x 1). */
inline juce::Image renderComponent (juce::Component& component, int width, int height)
{
    component.setSize (width, height);
    juce::Image image (juce::Image::ARGB, std::max (1, width), std::max (1, height), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** A mouse event on the component, as the mouse source would deliver it. */
inline juce::MouseEvent mouseEventOn (juce::Component& component,
                                      juce::Point<float> position,
                                      juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                      int numberOfClicks = 1,
                                      bool wasDragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
             numberOfClicks, wasDragged };
}

/** True when no pixel of the image has any opacity. */
inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/** Compares a drawn rectangle with a worked example, to the precision the examples are given in. */
inline void expectRectangleNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const std::string& what)
{
    constexpr float tolerance = 1.0e-3f;
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what;
}
