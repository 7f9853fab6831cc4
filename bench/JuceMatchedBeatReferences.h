#pragma once

#include <benchmark/benchmark.h>

// References built from JUCE's dsp parts for the beat and grain effects, each doing the
// work of one module at its defaults where a plain stereo echo does less: the module's
// reads, crossfades, windows, filters and glides. Each runs on the shared stereo noise
// block at the rate state.range(0), as the other references do.

/** A stereo echo read at two crossfaded delays, its feedback through a stereo-linked
    compressor (one dsp::BallisticsFilter on the louder channel), five gliding gains. */
void benchmarkJuceCompressedEcho(benchmark::State& state);
/** Two recording lines (the live and the frozen one), a repeat read from the first, a
    second read crossfaded in for the first 4 ms of every step, gate and fade gains, two
    one-pole low-passes per channel taken from the repeats, a gliding mix. */
void benchmarkJuceStutterVoices(benchmark::State& state);
/** Two overlapping grains on a stereo line, each windowed and read at two half-sample
    positions a frame, a high cut and a low cut per channel, a mix. */
void benchmarkJuceTwoGrains(benchmark::State& state);
