#pragma once

#include <benchmark/benchmark.h>

// JUCE's gain processor, run beside the library's mixer fader: the stereo noise block at
// the rate state.range(0), with a gain that ramps over 10 ms as the fader glides.
void benchmarkJuceGain(benchmark::State& state);
