#pragma once

#include <benchmark/benchmark.h>

// References built from JUCE's dsp parts for the rotary speakers, which do more than a
// chorus: a crossover, two rotors each moving a level and a delay, and, in the library's
// cabinet, a drive and a horn filter. Each runs on the shared stereo noise block at the
// rate state.range(0), as the other references do.

/** The library's cabinet: a glided drive gain, drive amount and mix, a cubic clip mixed in
    through a one-pole, a state-variable pre-filter and a one-pole, a state-variable
    crossover, a state-variable horn filter into one line read by two moving taps, two drum
    and two horn level glides, and the rotors' levels and delays from two LFOs every 16 frames. */
void benchmarkJuceRotaryCabinet(benchmark::State& state);
/** The engine's cabinet: two state-variable filters in series (split and horn), four
    triangle LFOs, four levelled bands each into a line read at a swept delay, and two
    fixed cross delays. */
void benchmarkJuceRotaryBands(benchmark::State& state);
