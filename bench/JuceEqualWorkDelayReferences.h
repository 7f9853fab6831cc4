#pragma once

#include <benchmark/benchmark.h>

// JUCE doing the work of the library's delay and chorus at the settings of their
// equal-work rows, where JUCE's own echo and chorus do less: state.range(0) is the block
// size in frames, state.range(1) the situation (EqualWork::Situation); the rate is 44.1 kHz.
namespace EqualWork {

/**
    The stereo echo on JUCE's delay line with the delay's filtering: each side's echo
    through a dsp::FirstOrderTPTFilter low-pass at 4.5 kHz and high-pass at 65 Hz before
    it is heard and fed back, a dry/wet mix, and a feedback that glides over 1/32 s when
    it moves (a juce::SmoothedValue). JUCE's plain echo filters nothing and steps.
*/
void juceFilteredEchoBenchmark(benchmark::State& state);

/**
    The chorus's sweep and taps on JUCE's delay line (linear interpolation): one line of
    the summed input, two sweeps a phase offset apart (triangle, or smoothed triangle
    for the sine), for each side two reads half a sample apart summed and given a
    one-pole treble lift, a gliding depth (juce::SmoothedValue). dsp::Chorus sweeps both
    sides alike and reads once per side, without the lift.
*/
void juceTwoSweepChorusBenchmark(benchmark::State& state, bool smoothedTriangle);

} // namespace EqualWork
