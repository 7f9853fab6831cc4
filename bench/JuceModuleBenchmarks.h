#pragma once

#include <benchmark/benchmark.h>

// JUCE's ladder and state-variable filters and its reverb, run beside the engine's
// analog-model filters and matrix reverb. state.range(0) is the sample rate; one
// iteration is one stereo block.
constexpr int moduleBenchBlockSize = 512;

void benchmarkJuceModuleLadderFilter(benchmark::State& state);
void benchmarkJuceModuleStateVariableFilter(benchmark::State& state);
void benchmarkJuceModuleReverb(benchmark::State& state);
