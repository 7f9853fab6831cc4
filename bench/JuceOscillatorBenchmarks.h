#pragma once

#include <benchmark/benchmark.h>

// JUCE's dsp::Oscillator (a sine from a 128-point lookup table, the usual set-up),
// run beside the engine's analog-model oscillators. One iteration is one stereo
// block of oscillatorBenchBlockSize samples at 44.1 kHz.
constexpr int oscillatorBenchBlockSize = 512;

void benchmarkJuceOscillator(benchmark::State& state);
