#pragma once

#include <benchmark/benchmark.h>

// References built from JUCE's dsp parts for the OTA and SH-101 filters, doing the work of
// each module at its defaults where one JUCE filter at the stream's rate does less: both run
// their cores twice per sample with the input held. They run on the shared stereo noise
// block at the rate state.range(0), as the other references do.

/** Two dsp::StateVariableTPTFilters in series (low-pass into band-pass, 640 Hz) at twice the
    rate on the held input, the second's output fed back into the first, each stage's input
    soft-clipped by the averaged hard clip, and the dry/wet mix. */
void benchmarkJuceDualSvfWithFeedback(benchmark::State& state);

/** A dsp::LadderFilter (24 dB low-pass at 640 Hz, driven) at twice the rate on the held
    input, a little noise added to the input, the two-pole/four-pole mix and the dry/wet mix. */
void benchmarkJuceHeldLadder(benchmark::State& state);
