/*
 * Supplies the repeatable noise and times JUCE's FFT, ladder filter and random generator, with
 * setup and input generation kept outside the timed loops.
 */
#include "JuceHelperBenchmarks.h"

#include <juce_dsp/juce_dsp.h>

#include "JuceBlockBenchmark.h"

#include <cmath>
#include <random>

std::vector<float> benchNoise(std::size_t n)
{
    // The generator is seeded afresh in every call, so equal lengths give equal noise.
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = uniform(random);
    return v;
}

void benchmarkJuceFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The FFT takes the exponent, so n must be a power of two: 1024 gives order 10, but 1000 would
    // round to 10 as well and transform 1024 points in buffers of 1000.
    const juce::dsp::FFT fft(juce::roundToInt(std::log2(n)));
    const auto source = benchNoise(static_cast<std::size_t>(2 * n));
    std::vector<juce::dsp::Complex<float>> in(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        in[static_cast<std::size_t>(i)] = {source[static_cast<std::size_t>(2 * i)],
                                           source[static_cast<std::size_t>(2 * i + 1)]};
    for (auto _ : state)
    {
        // Writing to a separate buffer keeps the input unchanged from one iteration to the next.
        fft.perform(in.data(), out.data(), false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void benchmarkJuceLadderFilter(benchmark::State& state)
{
    juce::dsp::LadderFilter<float> ladder;
    ladder.setMode(juce::dsp::LadderFilterMode::LPF24);
    ladder.setCutoffFrequencyHz(1000.0f);
    ladder.setResonance(0.5f);
    ladder.setDrive(2.0f);
    runJuceBlockBenchmark(state, ladder);
}

void benchmarkJuceRandom(benchmark::State& state)
{
    juce::Random random(1);
    // Maps nextFloat's range of 0 up to but not including 1 onto -1 to 1.
    for (auto _ : state)
        benchmark::DoNotOptimize(random.nextFloat() * 2.0f - 1.0f);
}
