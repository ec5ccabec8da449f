#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

/** Lever position (0 = down) that a parameter value shows on a switch of two or three positions. */
int panelSwitchPosition (float value, int numPositions) noexcept;

/** The value a click sets: the position after the given one, wrapping from the top back to down. */
int panelSwitchValueAfter (int position, int numPositions, int onValue) noexcept;

/** How far up the lever sits, 0 (down) to 1 (up). */
float panelSwitchTravel (int position, int numPositions) noexcept;

/** Where a switch of the given size draws its body, its lever and the lever's three ridge lines. */
struct PanelSwitchGeometry
{
    juce::Rectangle<float> body;
    juce::Rectangle<float> lever;
    std::array<int, 3> ridgeRows;
    float ridgeLeft;
    float ridgeRight;

    bool hasRidges() const noexcept { return ridgeLeft < ridgeRight; }
};

PanelSwitchGeometry panelSwitchGeometry (float width, float height, float travel);

/** A lever switch over the faceplate, bound to one parameter: a click moves it to the next position, and it always
    shows the parameter's current value, whoever changed it. */
class PanelSwitch : public juce::Component,
                    public juce::SettableTooltipClient,
                    public juce::AudioProcessorValueTreeState::Listener,
                    public juce::AsyncUpdater
{
public:
    PanelSwitch (juce::AudioProcessorValueTreeState& valueTreeState,
                 const juce::String& paramID,
                 int positions,
                 int onValue,
                 juce::String tooltip);
    ~PanelSwitch() override;

    int getPosition() const;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    /** May arrive on any thread: only schedules a repaint. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String paramID;
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* rawValue = nullptr;
    int numPositions;
    int onValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSwitch)
};
