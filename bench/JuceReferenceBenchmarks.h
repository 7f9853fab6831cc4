#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// JUCE's dsp processors that the module-table benchmarks set beside the engine's and
// the library's modules: each is timed on stereo blocks of 512 frames at 44.1 kHz
// (state.range(0)), "per_sample" the time of one stereo frame, as the modules are.
struct JuceReference
{
    const char* name; ///< short, and the name of its benchmark after "Juce/"
    void (*run)(benchmark::State& state);
    const char* setting; ///< what it computes, for the table's readers
};

/** Every reference, each once. */
const std::vector<JuceReference>& juceReferences();
