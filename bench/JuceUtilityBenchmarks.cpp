/*
 * Applies 6 dB of gain in place; it is set once, so its ramp ends while runBlocks settles, before
 * timing.
 */
#include "JuceUtilityBenchmarks.h"

#include "JuceStereoBlocks.h"

void benchmarkJuceGain(benchmark::State& state)
{
    juce::dsp::Gain<float> gain;
    gain.prepare(specFor(state));
    gain.setRampDurationSeconds(0.01);
    gain.setGainDecibels(6.0f);
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        gain.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
