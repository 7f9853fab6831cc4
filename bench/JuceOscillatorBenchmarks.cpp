/*
 * Times a table-lookup sine written over both channels of the shared noise block.
 */
#include "JuceOscillatorBenchmarks.h"

#include "JuceModuleBlocks.h"

#include <cmath>

void benchmarkJuceOscillator(benchmark::State& state)
{
    juce::dsp::Oscillator<float> oscillator([](float x) { return std::sin(x); }, 128);
    oscillator.prepare({44100.0, static_cast<juce::uint32>(oscillatorBenchBlockSize), 2});
    // Forced, so the pitch starts at its target instead of gliding there during the first blocks.
    oscillator.setFrequency(261.63f, true);
    runJuceStereoBlocks(state, oscillatorBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        oscillator.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
