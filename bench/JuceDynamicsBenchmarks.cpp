/*
 * Times JUCE's noise gate and limiter in place on stereo blocks. Both follow the same path: set
 * the parameters, prepare for the benchmark's spec, then let runBlocks call process on each block,
 * so the envelopes carry over from one block to the next.
 */
#include "JuceDynamicsBenchmarks.h"

#include <juce_dsp/juce_dsp.h>

#include "JuceStereoBlocks.h"

void benchmarkJuceNoiseGate(benchmark::State& state)
{
    juce::dsp::NoiseGate<float> gate;
    gate.setThreshold(-30.0f);
    gate.setRatio(10.0f);
    gate.setAttack(1.0f);
    gate.setRelease(100.0f);
    gate.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        gate.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceSlowLimiter(benchmark::State& state)
{
    juce::dsp::Limiter<float> limiter;
    limiter.setThreshold(-5.0f);
    limiter.setRelease(316.0f);
    limiter.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        limiter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
