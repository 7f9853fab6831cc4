#pragma once

#include <benchmark/benchmark.h>

// JUCE's Synthesiser with 64 sine voices (std::sin per sample, a short release, as JUCE's
// own examples build one), every voice playing, run beside the library's demo synth. One
// iteration is one stereo block of synthBenchBlockSize samples at 44.1 kHz.
constexpr int synthBenchBlockSize = 512;
constexpr int synthBenchVoices = 64;

void benchmarkJuceSynthesiser(benchmark::State& state);
