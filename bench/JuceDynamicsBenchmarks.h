#pragma once

#include <benchmark/benchmark.h>

// JUCE's dynamics processors, run beside the library's gates and limiters.

/** A noise gate at -30 dB, 10:1, 1 ms attack, 100 ms release. */
void benchmarkJuceNoiseGate(benchmark::State& state);
/** A limiter at -5 dB with a 316 ms release. */
void benchmarkJuceSlowLimiter(benchmark::State& state);
