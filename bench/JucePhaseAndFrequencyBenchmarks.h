#pragma once

#include <benchmark/benchmark.h>

// JUCE's counterparts of the phaser and the spectral gate. state.range(0) is the sample
// rate; "per_sample" is the time of one stereo sample frame.

/** juce::dsp::Phaser on stereo blocks of juceBenchBlockSize frames. */
void benchmarkJucePhaser(benchmark::State& state);

/** One forward and one inverse 2048-point juce::dsp::FFT per iteration: the transforms
    a stereo overlap-3 engine runs every 2048 / 3 / 2 stereo sample frames. */
void benchmarkJuceSpectralFrames(benchmark::State& state);
