/*
 * Times JUCE's IIR sections, chained as a ten-band and a three-band equaliser, and its wave
 * shaper. The filters are designed for the rate in state.range(0) before runChain gets them; the
 * shaper goes through runBlocks.
 */
#include "JuceDriveAndEQBenchmarks.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

#include "JuceStereoBlocks.h"

namespace {

using StereoSection = JuceStereoSection;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

} // namespace

void benchmarkJuceGraphicChain(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    std::array<StereoSection, 10> sections;
    // Nine doublings take 31.25 Hz to 16 kHz. The cap keeps a centre below half the rate: at 32
    // kHz the last band lands on 14.4 kHz. Gains are linear factors, 2 and 0.5 for about +6 and -6
    // dB.
    double hz = 31.25;
    for (std::size_t k = 0; k < sections.size(); ++k, hz *= 2.0)
        sections[k].state =
            Coefficients::makePeakFilter(rate, std::min(hz, 0.45 * rate), 1.41f, k % 2 == 0 ? 2.0f : 0.5f);
    runChain(state, sections);
}

void benchmarkJuceThreeBandChain(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    std::array<StereoSection, 3> sections;
    sections[0].state = Coefficients::makeLowShelf(rate, 141.0, 0.71f, 2.0f);
    sections[1].state = Coefficients::makePeakFilter(rate, 800.0, 0.95f, 0.5f);
    sections[2].state = Coefficients::makeHighShelf(rate, 6325.0, 0.71f, 2.0f);
    runChain(state, sections);
}

void benchmarkJuceTanhShaper(benchmark::State& state)
{
    juce::dsp::WaveShaper<float, float (*)(float)> shaper{[](float x) { return std::tanh(2.0f * x); }};
    shaper.prepare(specFor(state));
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        shaper.process(juce::dsp::ProcessContextReplacing<float>(audio));
    });
}
