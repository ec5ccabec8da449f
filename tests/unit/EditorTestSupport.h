#pragma once

#include "editor/AllControlsPanel.h"
#include "editor/PanelSwitch.h"
#include "editor/QuorvelAudioProcessorEditor.h"
#include "editor/SevenSegmentDisplay.h"
#include "engine/QuorvelAudioProcessor.h"
#include "support/ComponentProbes.h"
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** The editor's children, found by their place in the child order (back to front) and checked for their type, so tests
    reach every control the way a user sees it, without hooks in the editor. */
struct EditorChildren
{
    explicit EditorChildren (juce::Component& editor)
    {
        const auto& children = editor.getChildren();
        int next = 0;

        const auto take = [&] (auto*& slot)
        {
            using Type = std::remove_reference_t<decltype (*slot)>;
            slot = next < children.size() ? dynamic_cast<Type*> (children[next]) : nullptr;
            complete = complete && slot != nullptr;
            ++next;
        };

        const auto takeMany = [&] (auto& list, int count)
        {
            list.resize (static_cast<size_t> (count));
            for (auto*& slot : list)
                take (slot);
        };

        takeMany (knobs, 26);
        takeMany (switches, 15);
        take (midiOutputBox);
        take (midiChannelBox);
        take (midiOutputLabel);
        take (midiChannelLabel);
        take (midiStatusLabel);
        take (presetDisplay);
        take (presetDownButton);
        take (presetUpButton);
        take (panelButton);
        take (allCcButton);
        take (sendAllButton);
        take (creditsButton);
        take (seqOnButton);
        take (allControlsPanel);
        takeMany (stepFaders, 16);
        takeMany (keypadKeys, 10);
        take (cornerResizer);

        complete = complete && next == children.size();
    }

    /** Everything that belongs to the faceplate page and is hidden with it. */
    std::vector<juce::Component*> faceplateControls() const
    {
        std::vector<juce::Component*> result (knobs.begin(), knobs.end());
        result.insert (result.end(), switches.begin(), switches.end());
        result.insert (result.end(), keypadKeys.begin(), keypadKeys.end());
        result.insert (result.end(), stepFaders.begin(), stepFaders.end());
        result.insert (result.end(), { seqOnButton, presetDownButton, presetUpButton, presetDisplay });
        return result;
    }

    /** The header row, which shows on both pages. */
    std::vector<juce::Component*> headerControls() const
    {
        return { midiOutputBox, midiChannelBox, midiOutputLabel, midiChannelLabel, midiStatusLabel,
                 panelButton, allCcButton, sendAllButton, creditsButton };
    }

    bool complete = true;

    std::vector<juce::Slider*> knobs;
    std::vector<PanelSwitch*> switches;
    juce::ComboBox* midiOutputBox = nullptr;
    juce::ComboBox* midiChannelBox = nullptr;
    juce::Label* midiOutputLabel = nullptr;
    juce::Label* midiChannelLabel = nullptr;
    juce::Label* midiStatusLabel = nullptr;
    SevenSegmentDisplay* presetDisplay = nullptr;
    juce::TextButton* presetDownButton = nullptr;
    juce::TextButton* presetUpButton = nullptr;
    juce::TextButton* panelButton = nullptr;
    juce::TextButton* allCcButton = nullptr;
    juce::TextButton* sendAllButton = nullptr;
    juce::TextButton* creditsButton = nullptr;
    juce::TextButton* seqOnButton = nullptr;
    AllControlsPanel* allControlsPanel = nullptr;
    std::vector<juce::Slider*> stepFaders;
    std::vector<juce::TextButton*> keypadKeys;
    juce::ResizableCornerComponent* cornerResizer = nullptr;
};

/** An engine on virtual MIDI ports and its editor, opened and closed as a host does. */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        closeEditor();
    }

    QuorvelAudioProcessorEditor& openEditor()
    {
        editor.reset (engine->createEditorIfNeeded());
        auto* window = dynamic_cast<QuorvelAudioProcessorEditor*> (editor.get());

        if (window == nullptr)
            throw std::runtime_error ("createEditor did not make the panel editor");

        children = std::make_unique<EditorChildren> (*window);
        return *window;
    }

    /** As JUCE's plug-in clients do: the engine is told before its editor is deleted. */
    void closeEditor()
    {
        children.reset();

        if (editor != nullptr)
            engine->editorBeingDeleted (editor.get());

        editor.reset();
    }

    QuorvelAudioProcessorEditor& window() { return dynamic_cast<QuorvelAudioProcessorEditor&> (*editor); }

    /** A user's click, as JUCE delivers it: through the message loop. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pumpPendingMessages();
    }

    /** A user's choice in a chooser: the change handler runs as it does for a selection from the list. */
    static void choose (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
    }

    static juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    static juce::Array<int> itemIds (const juce::ComboBox& box)
    {
        juce::Array<int> ids;
        for (int i = 0; i < box.getNumItems(); ++i)
            ids.add (box.getItemId (i));
        return ids;
    }

    float rawValue (const char* parameterId) const
    {
        return engine->parameters.getRawParameterValue (parameterId)->load();
    }

    void setParameter (const juce::String& parameterId, float value)
    {
        auto* parameter = engine->parameters.getParameter (parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    VirtualMidiPortSystem ports;
    std::unique_ptr<QuorvelAudioProcessor> engine = std::make_unique<QuorvelAudioProcessor> (ports);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorChildren> children;
};
