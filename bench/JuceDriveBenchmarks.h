#pragma once

#include <benchmark/benchmark.h>

// JUCE's nearest dsp chains, run beside the library's profiled distortion and amp simulator.

/** Twice up (polyphase IIR half-band), tanh(4x) on every sample, and down: a shaper with
    the two-point oversampling of the profiled distortion's third stage. */
void benchmarkJuceOversampledShaper(benchmark::State& state);
/** An amp-like chain: a pre-emphasis high shelf, tanh(8x), a three-band tone stack (low
    shelf, peak, high shelf) and a cabinet low-pass, all IIR sections. */
void benchmarkJuceShaperWithFilters(benchmark::State& state);
