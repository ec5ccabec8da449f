#pragma once

#include "editor/QuorvelAudioProcessorEditor.h"

/** Reaches the editor's private state where a test or a benchmark must see or undo what the editor keeps. */
struct QuorvelAudioProcessorEditorTestAccess
{
    static ScaledFaceplate getScaledFaceplate (const QuorvelAudioProcessorEditor& editor) { return editor.scaledFaceplate; }

    /** Until the faceplate area, the device pixel scale or the editor's place between device pixels changes, every paint
        then scales the faceplate picture itself. */
    static void dropScaledFaceplate (QuorvelAudioProcessorEditor& editor) { editor.scaledFaceplate.pieces.clear(); }
};
