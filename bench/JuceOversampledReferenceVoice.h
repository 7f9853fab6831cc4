#pragma once

#include <benchmark/benchmark.h>

// The reference voice of JuceReferenceVoice.h for instruments that run part of a voice
// above the stream rate, doing the same part there, with JUCE's dsp::Oversampling (FIR
// half-band stages) between the rates:
//   "Juce voice x2", "Juce voice x4": the whole voice (saws, ladder, ADSR) at 2 or 4 times
//     44.1 kHz, the voices' stereo mix brought down to 44.1 kHz once, as the OBSynth does;
//   "Juce saws x4": only the saws at 4 times the rate, each voice's sum brought down before
//     its ladder and ADSR at 44.1 kHz, as the DeveroZorozaZ2 does with its oscillators;
//   "Juce saws x4 at 88.2k": that voice over half a block at 44.1 kHz, the stereo mix
//     brought up to 88.2 kHz, as the DeveroZorozaZ2 does at a stream of 88.2 kHz.
// Arguments: voices, oscillators per voice. "per_voice_sample" is the time of one voice
// for one stream sample, as for the reference voice.
void benchmarkJuceOversampledVoices(benchmark::State& state, int voiceFactor, int oscillatorFactor, int streamFactor);
