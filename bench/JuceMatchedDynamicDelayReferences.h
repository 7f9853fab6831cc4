#pragma once

#include <benchmark/benchmark.h>

// References built from JUCE's dsp parts for the enveloped echo, doing the work of the
// dynamic delay at its defaults where a plain stereo echo does less. It runs on the
// shared stereo noise block at the rate state.range(0), as the other references do.

/** A stereo line recirculating its longer tap into both sides, a high cut and a low cut
    per channel, an input follower of two stages (a dsp::BallisticsFilter into a one-pole)
    scaling the feedback and the wet level, a width term and a mix. */
void benchmarkJuceDuckingEcho(benchmark::State& state);
