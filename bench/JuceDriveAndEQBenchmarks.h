#pragma once

#include <benchmark/benchmark.h>

// JUCE's IIR filters and wave shaper, run beside the library's equalisers and clippers.

/** Ten stereo peaking sections at the octave centres 31 Hz .. 16 kHz, +-6 dB in turn:
    the band count of the graphic equaliser. */
void benchmarkJuceGraphicChain(benchmark::State& state);
/** A low shelf at 141 Hz, a peak at 800 Hz and a high shelf at 6.3 kHz, stereo: the band
    count of the three-band equaliser. */
void benchmarkJuceThreeBandChain(benchmark::State& state);
/** The shaper tanh(2x) on every sample of both channels. */
void benchmarkJuceTanhShaper(benchmark::State& state);
