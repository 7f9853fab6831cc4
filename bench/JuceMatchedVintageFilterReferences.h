#pragma once

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

// A reference built from JUCE's dsp parts for the vintage filter, doing the work of the
// module at its defaults where one dsp::LadderFilter at the stream's rate does less: the
// ladder at twice the rate, the decimation back, the envelope and LFO that move the cutoff,
// the DC blocker and the output glide. It runs on the shared stereo noise block at the rate
// state.range(0), as the other references do.

/** A dsp::LadderFilter (24 dB low-pass at 640 Hz, driven) at twice the rate on the
    zero-stuffed input, a two-branch allpass half-band decimator per channel, an envelope
    follower of the input and an LFO setting the cutoff every 0.5 ms, a dsp::FirstOrderTPTFilter
    DC blocker and a gliding output gain. */
void benchmarkJuceOversampledLadder(benchmark::State& state);

/** The driven 24 dB low-pass at 640 Hz of the ladder references, stereo, at `rate` in blocks of `frames`. */
void prepareDrivenLadder(juce::dsp::LadderFilter<float>& ladder, double rate, int frames);
