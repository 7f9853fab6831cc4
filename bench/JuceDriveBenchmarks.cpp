/*
 * Times two JUCE drive paths on stereo blocks: a tanh shaper run at twice the rate, and a tanh
 * shaper between IIR filters. Both set everything up first, so that runBlocks times the processing
 * alone.
 */
#include "JuceDriveBenchmarks.h"

#include <cmath>

#include <juce_dsp/juce_dsp.h>

#include "JuceStereoBlocks.h"

namespace {

using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

} // namespace

void benchmarkJuceOversampledShaper(benchmark::State& state)
{
    // The second argument is an exponent: 1 gives 2^1 = 2 times the rate, so 512 frames become
    // 1024 inside.
    juce::dsp::Oversampling<float> oversampling(2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                false);
    oversampling.initProcessing(static_cast<std::size_t>(juceBenchBlockSize));
    juce::dsp::WaveShaper<float, float (*)(float)> shaper{[](float x) { return std::tanh(4.0f * x); }};
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        // The upsampled block lives in oversampling's own storage. Shaping it in place is what
        // lets processSamplesDown pick up the result and write it back to audio.
        auto inner = oversampling.processSamplesUp(audio);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(inner));
        oversampling.processSamplesDown(audio);
    });
}

void benchmarkJuceShaperWithFilters(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::dsp::ProcessorChain<Filter, juce::dsp::WaveShaper<float, float (*)(float)>, Filter, Filter, Filter, Filter>
        chain;
    *chain.get<0>().state = *Coefficients::makeHighShelf(rate, 3000.0, 0.7, 2.0f);
    // The chain default-constructs its shaper, so the function must be set before the first block.
    chain.get<1>().functionToUse = [](float x) { return std::tanh(8.0f * x); };
    *chain.get<2>().state = *Coefficients::makeLowShelf(rate, 150.0, 0.7, 1.5f);
    *chain.get<3>().state = *Coefficients::makePeakFilter(rate, 1000.0, 0.7, 0.8f);
    *chain.get<4>().state = *Coefficients::makeHighShelf(rate, 4000.0, 0.7, 1.2f);
    *chain.get<5>().state = *Coefficients::makeLowPass(rate, 5000.0, 0.7);
    chain.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        chain.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
