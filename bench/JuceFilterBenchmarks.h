#pragma once

#include <benchmark/benchmark.h>

// JUCE's counterparts of the library's filter blocks, run beside them on the same mono
// block of juceHelperBlockSize samples: dsp::StateVariableTPTFilter (low-pass) and
// dsp::LinkwitzRileyFilter (both bands of one crossover per sample). The ladder's
// counterpart is benchmarkJuceLadderFilter (JuceHelperBenchmarks.h).
void benchmarkJuceStateVariableFilter(benchmark::State& state);
void benchmarkJuceLinkwitzRiley(benchmark::State& state);
/** The DJ filter's counterpart: the state-variable low-pass at 1094 Hz, Q 0.7, on two
    channels of juceHelperBlockSize samples; "per_sample" is one stereo sample. */
void benchmarkJuceStereoStateVariableFilter(benchmark::State& state);
