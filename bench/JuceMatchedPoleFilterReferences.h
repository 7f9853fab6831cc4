#pragma once

#include <benchmark/benchmark.h>

// A reference built from JUCE's dsp parts for the XPander filter, doing the work of the
// module at its defaults where one dsp::LadderFilter at the stream's rate does half: the
// module runs its ladder twice per sample on the held input and decimates back by a short
// half-band stage. It runs on the shared stereo noise block at the rate state.range(0), as
// the other references do.

/** A dsp::LadderFilter (12 dB low-pass at 392 Hz, resonance 0.5, driven) at twice the rate
    on the held input, and per channel the 11-tap half-band decimator (its six non-zero taps
    in polyphase form) back to the stream's rate. */
void benchmarkJuceHeldLadder2x(benchmark::State& state);
