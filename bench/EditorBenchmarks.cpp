#include "BenchSupport.h"

#include "engine/QuorvelAudioProcessor.h"
#include "tests/support/QuorvelAudioProcessorEditorTestAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Paints the whole editor into a fresh image with JUCE's software renderer, as a first paint after opening does. */
void paintIntoSoftwareImage (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    benchmark::DoNotOptimize (image.getPixelAt (editor.getWidth() / 2, editor.getHeight() / 2));
}

// Opening the editor: construction, which decodes the four pictures, then the first full paint at the given size.
// The engine lists ports through a stand-in, so the platform's MIDI port listing is not part of the figure.
void BM_EditorOpenAndFirstPaint (benchmark::State& state)
{
    CountingPortSystem ports;
    QuorvelAudioProcessor engine (ports);
    const auto width = static_cast<int> (state.range (0));
    const auto height = static_cast<int> (state.range (1));
    double constructionSeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (engine.createEditor());
        constructionSeconds += secondsSince (start);
        editor->setSize (width, height);
        paintIntoSoftwareImage (*editor);
        state.SetIterationTime (secondsSince (start));

        editor.reset();
    }

    state.counters["construction_ms"] = 1000.0 * constructionSeconds / static_cast<double> (state.iterations());
}
BENCHMARK (BM_EditorOpenAndFirstPaint)->Args ({ 1450, 545 })->Args ({ 1920, 800 })
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);

// Every later full repaint of an open editor, such as after a resize, at `scale` device pixels per editor pixel: the
// window's context maps the editor into its device pixels as a desktop set to that scaling does. With `scaleInEveryPaint`
// the editor's copy of the faceplate scaled to its area is dropped after the first paint, so that every later paint
// scales the picture itself.
void repaintRepeatedly (benchmark::State& state, int width, int height, float scale, bool scaleInEveryPaint)
{
    CountingPortSystem ports;
    QuorvelAudioProcessor engine (ports);
    std::unique_ptr<juce::AudioProcessorEditor> editor (engine.createEditor());
    editor->setSize (width, height);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale),
                       true, juce::SoftwareImageType());

    const auto paint = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
    };

    paint();

    if (scaleInEveryPaint)
        QuorvelAudioProcessorEditorTestAccess::dropScaledFaceplate (dynamic_cast<QuorvelAudioProcessorEditor&> (*editor));

    for (auto _ : state)
    {
        paint();
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void BM_EditorFullRepaint (benchmark::State& state)
{
    repaintRepeatedly (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), 1.0f, false);
}

void BM_EditorFullRepaintScalingThePictureInEveryPaint (benchmark::State& state)
{
    repaintRepeatedly (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), 1.0f, true);
}

// The largest editor on a display scaled by the given percentage (125 and 150 % are common on laptops, 200 % on
// high-density screens).
void BM_EditorFullRepaintAtDisplayScale (benchmark::State& state)
{
    repaintRepeatedly (state, 1920, 800, static_cast<float> (state.range (0)) / 100.0f, false);
}

BENCHMARK (BM_EditorFullRepaint)->Args ({ 1320, 460 })->Args ({ 1450, 545 })->Args ({ 1920, 800 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFullRepaintScalingThePictureInEveryPaint)->Args ({ 1920, 800 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFullRepaintAtDisplayScale)->Arg (100)->Arg (125)->Arg (150)->Arg (200)->Unit (benchmark::kMillisecond);
} // namespace
