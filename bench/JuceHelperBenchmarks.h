#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

// JUCE's counterparts of the library's shared blocks, run beside them: dsp::FFT on
// state.range(0) complex points, dsp::LadderFilter on a mono block of
// juceHelperBlockSize samples, juce::Random one value per iteration.
constexpr int juceHelperBlockSize = 512;

/** Uniform noise in -0.5..0.5, the same for every benchmark of the pair. */
std::vector<float> benchNoise(std::size_t n);

void benchmarkJuceFft(benchmark::State& state);
void benchmarkJuceLadderFilter(benchmark::State& state);
void benchmarkJuceRandom(benchmark::State& state);
