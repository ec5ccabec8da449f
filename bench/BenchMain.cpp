#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

// The engine and the editor need JUCE's message manager, which lives on the main thread as on a host's message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
