#pragma once

#include <benchmark/benchmark.h>

// JUCE's nearest dsp processors, run beside the library's effects. state.range(0) is the
// sample rate; each iteration processes one stereo block of juceBenchBlockSize frames.
constexpr int juceBenchBlockSize = 512;

namespace juce {
template <typename>
class AudioBuffer;
}

/** A stereo block of uniform noise in -0.5..0.5, the same for every JUCE benchmark. */
juce::AudioBuffer<float> juceNoiseBlock();

void benchmarkJuceCompressor(benchmark::State& state);
void benchmarkJuceDelayLine(benchmark::State& state);
void benchmarkJuceChorus(benchmark::State& state);
void benchmarkJuceIIR(benchmark::State& state);
/** One stereo second-order low-pass section at 1 kHz. */
void benchmarkJuceBiquad(benchmark::State& state);
/** The Freeverb-style reverb at its defaults, fully wet. */
void benchmarkJuceReverb(benchmark::State& state);
