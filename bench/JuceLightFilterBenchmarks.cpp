/*
 * Times JUCE's second-order IIR sections and its first-order TPT filter on stereo blocks. Each
 * benchmark sets its filter up once, then passes runJuceStereoBlocks a callback that wraps the
 * block and filters it in place. Filter state therefore runs on from one block to the next.
 */
#include "JuceLightFilterBenchmarks.h"

#include "JuceModuleBlocks.h"

#include <array>

namespace {

// The IIR coefficients are computed for this rate and the spec carries it too; changing one
// without the other would shift the filters' frequencies.
constexpr double rate = 44100.0;

using StereoIir = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

juce::dsp::ProcessSpec stereoSpec()
{
    return {rate, static_cast<juce::uint32>(lightFilterBenchBlockSize), 2};
}

// Soprano U's formants: frequency, bandwidth, level.
constexpr std::array<std::array<float, 3>, 5> formants = {
    {{325, 50, 0}, {700, 60, -16}, {2700, 170, -35}, {3800, 180, -40}, {4950, 200, -60}}};

} // namespace

void benchmarkJuceIirPeak(benchmark::State& state)
{
    // The duplicator's state is one set of coefficients shared by both channels, while prepare
    // gives each channel a filter with its own history. The peak's Q is centre over bandwidth, 325
    // / 50 = 6.5.
    StereoIir filter;
    *filter.state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter(rate, 325.0f, 325.0f / 50.0f,
                                                                         juce::Decibels::decibelsToGain(30.0f));
    filter.prepare(stereoSpec());
    runJuceStereoBlocks(state, lightFilterBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        filter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceIirFivePeaks(benchmark::State& state)
{
    std::array<StereoIir, 5> filters;
    for (std::size_t i = 0; i < filters.size(); ++i)
    {
        // The 30 dB is added to each formant's level, giving 30, 14, -5, -10 and -30 dB, so the
        // last three sections cut instead of boosting. Q rises from 6.5 for the first to 4950 /
        // 200 = 24.75 for the last.
        const auto& f = formants[i];
        *filters[i].state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter(
            rate, f[0], f[0] / f[1], juce::Decibels::decibelsToGain(30.0f + f[2]));
        filters[i].prepare(stereoSpec());
    }
    runJuceStereoBlocks(state, lightFilterBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        // Each section filters what the one before left in the block, so their gains multiply.
        for (auto& filter : filters)
            filter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceIirLowPass(benchmark::State& state)
{
    StereoIir filter;
    *filter.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass(rate, 560.0f, 2.0f);
    filter.prepare(stereoSpec());
    runJuceStereoBlocks(state, lightFilterBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        filter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}

void benchmarkJuceFirstOrderTpt(benchmark::State& state)
{
    // This filter keeps a state per channel itself, sized from the spec, and needs no duplicator.
    juce::dsp::FirstOrderTPTFilter<float> filter;
    filter.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    filter.setCutoffFrequency(560.0f);
    filter.prepare(stereoSpec());
    runJuceStereoBlocks(state, lightFilterBenchBlockSize, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        filter.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
