#pragma once

#include <benchmark/benchmark.h>

// The reference voice the library's instruments are measured beside: state.range(1) of
// JUCE's dsp::Oscillator each playing a saw from a lookup table (a few cents apart), summed
// into its dsp::LadderFilter (24 dB low-pass), shaped by its ADSR, the plain subtractive
// voice a JUCE synth would build with as many oscillators as the instrument's voice plays.
// One iteration renders one stereo block of instrumentBenchBlockSize frames at 44.1 kHz
// with state.range(0) held voices; "per_voice_sample" is the time of one voice for one
// sample.
constexpr int instrumentBenchBlockSize = 512;

void benchmarkJuceReferenceVoices(benchmark::State& state);
