/*
 * Times JUCE's state-variable low-pass and its Linkwitz-Riley crossover on blocks of noise. The
 * state-variable cases set up a filter and hand it to runJuceBlockBenchmark, while the crossover
 * has its own loop because one call yields a low and a high output.
 */
#include "JuceFilterBenchmarks.h"

#include <juce_dsp/juce_dsp.h>

#include "JuceBlockBenchmark.h"
#include "JuceHelperBenchmarks.h"

void benchmarkJuceStateVariableFilter(benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> svf;
    svf.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    svf.setCutoffFrequency(1000.0f);
    svf.setResonance(2.0f);
    runJuceBlockBenchmark(state, svf);
}

void benchmarkJuceLinkwitzRiley(benchmark::State& state)
{
    juce::dsp::LinkwitzRileyFilter<float> crossover;
    crossover.setCutoffFrequency(1000.0f);
    crossover.prepare({44100.0, static_cast<juce::uint32>(juceHelperBlockSize), 1});
    const auto source = benchNoise(juceHelperBlockSize);
    std::vector<float> low(juceHelperBlockSize), high(juceHelperBlockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < juceHelperBlockSize; ++i)
        {
            const auto n = static_cast<std::size_t>(i);
            // The outputs go to separate buffers, so the noise stays the same in every iteration
            // while the filter's state runs on.
            crossover.processSample(0, source[n], low[n], high[n]);
        }
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
        benchmark::ClobberMemory();
    }
    // The rate is samples x iterations / time, and kInvert turns it into time per sample: a pass
    // over 512 samples in 1.024 us reports 2 ns.
    state.counters["per_sample"] = benchmark::Counter(
        juceHelperBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchmarkJuceStereoStateVariableFilter(benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> svf;
    svf.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    svf.setCutoffFrequency(1094.0f);
    svf.setResonance(0.7f);
    runJuceBlockBenchmark(state, svf, 2);
}
