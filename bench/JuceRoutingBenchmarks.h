#pragma once

#include <benchmark/benchmark.h>

// JUCE's Linkwitz-Riley filters doing the crossovers' splitting work, beside the
// engine's crossover stage and 3-band splitter. state.range(0) is the sample rate;
// one iteration is one stereo block of moduleBenchBlockSize frames, every band
// written to a buffer of its own.

/** One split at 3550 Hz: a low and a high output per channel. */
void benchmarkJuceLinkwitzRiley2Bands(benchmark::State& state);
/** Splits at 300 Hz and 3 kHz, the low band through the upper point's allpass: three bands that sum flat. */
void benchmarkJuceLinkwitzRiley3Bands(benchmark::State& state);
