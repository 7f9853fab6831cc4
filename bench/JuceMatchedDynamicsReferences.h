#pragma once

#include <benchmark/benchmark.h>

// References built from JUCE's dsp parts for the dynamics effects that do more than a
// compressor: the metered ones. Each runs on the shared stereo noise block at the rate
// state.range(0), as the other references do.

/** dsp::Compressor (-20 dB, 2:1) with the meters of the library's metered compressor: the
    mean square of the mid signal before and after over 0.7 s windows (running double sums
    of squares, summed afresh at each turn, with their held maxima) and the peaks of both
    channels before and after. JUCE has no such window: it is a plain loop. */
void benchmarkJuceMeteredCompressor(benchmark::State& state);
