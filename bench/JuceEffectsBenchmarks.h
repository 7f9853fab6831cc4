#pragma once

#include <benchmark/benchmark.h>

// JUCE's nearest dsp processors, run beside the library's effects. state.range(0) is the
// sample rate; each iteration processes one stereo block of juceBenchBlockSize frames.
constexpr int juceBenchBlockSize = 512;

namespace juce {
template <typename>
class AudioBuffer;
namespace dsp {
template <typename>
class Compressor;
}
} // namespace juce

/** A stereo block of uniform noise in -0.5..0.5, the same for every JUCE benchmark. */
juce::AudioBuffer<float> juceNoiseBlock();

/** The reference compressor's settings (-20 dB, 2:1, 1 ms, 316 ms), prepared for the rate state.range(0). */
void prepareJuceCompressor(juce::dsp::Compressor<float>& compressor, const benchmark::State& state);
void benchmarkJuceCompressor(benchmark::State& state);
/** A peak envelope of each channel: 5 ms attack, 100 ms release. */
void benchmarkJuceBallisticsFilter(benchmark::State& state);
void benchmarkJuceDelayLine(benchmark::State& state);
/**
 * A resonator as the engine's waveguide runs one: per channel a soft-clipped input into a
 * linearly interpolated line of one period (320 Hz), a one-pole low-pass and a second line
 * of the same length whose output joins the next input.
 */
void benchmarkJuceDelayLineLoop(benchmark::State& state);
/**
 * Varispeed playback as the engine's slowdown runs it: a 20 s linearly interpolated line
 * whose delay grows by three quarters of a sample each frame (a quarter-speed play head).
 */
void benchmarkJuceDelayLineVarispeed(benchmark::State& state);
void benchmarkJuceChorus(benchmark::State& state);
void benchmarkJuceIIR(benchmark::State& state);
/** One stereo second-order low-pass section at 1 kHz. */
void benchmarkJuceBiquad(benchmark::State& state);
/** The Freeverb-style reverb at its defaults, fully wet. */
void benchmarkJuceReverb(benchmark::State& state);
/** The brick-wall limiter at -1 dB, 50 ms release. */
void benchmarkJuceLimiter(benchmark::State& state);
/** Eight times up (half-band FIR stages), the shaper x / (|x| + 1) on every sample, and down. */
void benchmarkJuceOversampling8x(benchmark::State& state);
/** The shaper 4x / (4|x| + 1) on every sample. */
void benchmarkJuceWaveShaper(benchmark::State& state);
