#pragma once

#include <benchmark/benchmark.h>

// JUCE's IIR filter and first-order TPT filter, run beside the engine's formant bank,
// RC multi filter and two-pole low-pass. One iteration is one stereo block of
// lightFilterBenchBlockSize samples at 44.1 kHz.
constexpr int lightFilterBenchBlockSize = 512;

/** One peaking IIR section per channel, at a formant's frequency, Q and +30 dB. */
void benchmarkJuceIirPeak(benchmark::State& state);
/** Five peaking IIR sections in series per channel: JUCE's nearest to a bank of five bands. */
void benchmarkJuceIirFivePeaks(benchmark::State& state);
/** A two-pole low-pass IIR section per channel. */
void benchmarkJuceIirLowPass(benchmark::State& state);
/** The first-order TPT low-pass. */
void benchmarkJuceFirstOrderTpt(benchmark::State& state);
