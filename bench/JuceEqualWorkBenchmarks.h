#pragma once

#include <benchmark/benchmark.h>

// JUCE's side of the equal-work benchmarks: state.range(0) is the block size in frames,
// state.range(1) the situation; the rate is 44.1 kHz.
namespace EqualWork {

enum Situation : int
{
    Steady = 0,     ///< noise in, nothing changes
    Moving = 1,     ///< noise in, one parameter changes every block
    SilentTail = 2, ///< silence in, long after the sound has stopped
};

/** Six stereo sections as the parametric equaliser runs them at +-3 dB. */
void juceEqualiserBenchmark(benchmark::State& state);
/** The same six sections over a whole buffer, for the cross-check of outputs. */
void juceEqualiser(float rate, const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
void juceCompressorBenchmark(benchmark::State& state);
/** dsp::Compressor's parts with key filters before the ballistics (JuceEqualWorkDynamicsReferences.h). */
void juceKeyFilteredCompressorBenchmark(benchmark::State& state);
/** dsp::Compressor's parts as a feedback compressor (JuceEqualWorkDynamicsReferences.h). */
void juceFeedbackCompressorBenchmark(benchmark::State& state);
/** A stereo echo on JUCE's delay line: whole-sample reads, feedback, mix; no filters. */
void juceDelayBenchmark(benchmark::State& state);
void juceChorusBenchmark(benchmark::State& state);

} // namespace EqualWork
