#pragma once

#include <benchmark/benchmark.h>

// JUCE's ladder filter and reverb, run beside the engine's driven low-pass and
// matrix reverb. state.range(0) is the sample rate; one iteration is one stereo block.
constexpr int moduleBenchBlockSize = 512;

void benchmarkJuceLadderFilter(benchmark::State& state);
void benchmarkJuceReverb(benchmark::State& state);
