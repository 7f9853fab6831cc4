/*
 * Times a driven ladder, a state-variable low-pass and a reverb from juce::dsp, each at fixed
 * settings, on the same stereo noise. Each processor is prepared once, ahead of the timing loop,
 * and reaches the shared runner through a lambda, so its internal state carries over between
 * iterations while the input starts afresh.
 */
#include "JuceModuleBenchmarks.h"

#include "JuceModuleBlocks.h"

namespace {

// Fixes the block size to the one the processors below pass to prepare(), so a block can't outgrow
// what they were prepared for.
template <class Process>
void runJuceBlocks(benchmark::State& state, Process&& process)
{
    runJuceStereoBlocks(state, moduleBenchBlockSize, process);
}

} // namespace

void benchmarkJuceModuleLadderFilter(benchmark::State& state)
{
    juce::dsp::LadderFilter<float> filter;
    filter.prepare({static_cast<double>(state.range(0)), static_cast<juce::uint32>(moduleBenchBlockSize), 2});
    filter.setMode(juce::dsp::LadderFilterMode::LPF24);
    filter.setCutoffFrequencyHz(640.0f);
    filter.setResonance(0.5f);
    filter.setDrive(1.0f);
    runJuceBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        filter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceModuleStateVariableFilter(benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare({static_cast<double>(state.range(0)), static_cast<juce::uint32>(moduleBenchBlockSize), 2});
    filter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency(640.0f);
    // Here resonance is the filter's Q: 2 lifts the response to about +6 dB at the cutoff, where
    // 0.7071 would be flat.
    filter.setResonance(2.0f);
    runJuceBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        filter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceModuleReverb(benchmark::State& state)
{
    juce::dsp::Reverb reverb;
    reverb.prepare({static_cast<double>(state.range(0)), static_cast<juce::uint32>(moduleBenchBlockSize), 2});
    juce::dsp::Reverb::Parameters parameters;
    // The other parameters keep JUCE's defaults, which mix wet and dry.
    parameters.roomSize = 0.9f;
    reverb.setParameters(parameters);
    runJuceBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        reverb.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
