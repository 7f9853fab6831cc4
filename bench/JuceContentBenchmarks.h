#pragma once

#include <benchmark/benchmark.h>

#include <string>

// JUCE's counterparts of the library's file layer, run beside it on the same bytes:
// juce::WavAudioFormat reading a whole in-memory WAV file into float channels, and
// juce::XmlDocument parsing a patch-sized text.

/** A stereo WAV file of bits 16 or 24, ten seconds at 44100 Hz of a quiet saw. */
std::string benchWavFile(int bits);
/** A patch-sized XML text: parts with parameter elements and attributes. */
std::string benchPatchXml();

void benchmarkJuceWavRead(benchmark::State& state);
void benchmarkJuceXmlParse(benchmark::State& state);
