/*
 * Times four of the engine's light filters and registers them among JUCE filters for comparison.
 * The bank benchmark runs its own loop straight on processAdd, while the three module benchmarks
 * build a module without an instrument and hand it to runModuleBenchmark, which starts it,
 * rebuilds its voices and times the blocks. All four work in blocks of lightFilterBenchBlockSize
 * and report per_sample, so their figures can be set side by side.
 */
#include "JuceLightFilterBenchmarks.h"
#include "ModuleBenchmarkRunner.h"

#include "modules/filters/FormantFilterEffect.h"
#include "modules/filters/OneZeroLowpassEffect.h"
#include "modules/filters/TwoPolesLowpassEffect.h"
#include "modules/filters/formant/BiquadBank.h"
#include "modules/filters/formant/VowelPresets.h"

#include <algorithm>
#include <random>
#include <vector>

// The formant bank on its own and the formant, RC multi and two-pole modules (voices
// and mixing included), against JUCE's IIR and first-order TPT filters in the same
// program.
namespace {

void benchmarkFormantBank(benchmark::State& state)
{
    // updateBands takes a pair of banks, so both are initialised at the same rate, but only the
    // first is enabled and timed.
    Znt::Vowel::BiquadBank first, second;
    first.init(44100.0f);
    second.init(44100.0f);
    first.enableAll();
    Znt::Vowel::updateBands(first, second, 1.0f, 1.0f, 1.0f, false, false);
    std::vector<float> left(lightFilterBenchBlockSize), right(lightFilterBenchBlockSize);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = uniform(random);
        right[i] = uniform(random);
    }
    std::vector<float> outLeft(left.size()), outRight(right.size());
    for (auto _ : state)
    {
        // processAdd mixes into the outputs, so without these fills the sums would grow from one
        // iteration to the next. Their cost is part of the measured time.
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        first.processAdd(left.data(), right.data(), outLeft.data(), outRight.data(), lightFilterBenchBlockSize);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    // The inverted rate is elapsed time divided by iterations times block size, that is, seconds
    // per stereo sample.
    state.counters["per_sample"] = benchmark::Counter(
        lightFilterBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Outputs of their own: a module made outside an instrument has no scratch for its in-place path.
void benchmarkFormantModule(benchmark::State& state)
{
    Znt::FormantFilterEffect filter(nullptr, "Bench");
    runModuleBenchmark(state, filter, lightFilterBenchBlockSize, true);
}

void benchmarkRcMulti(benchmark::State& state)
{
    Znt::OneZeroLowpassEffect filter(nullptr, "Bench");
    runModuleBenchmark(state, filter, lightFilterBenchBlockSize);
}

void benchmarkTwoPoleLowPass(benchmark::State& state)
{
    Znt::TwoPolesLowpassEffect filter(nullptr, "Bench");
    filter.setParameter(Znt::PoleZeroFilter::Radius, 0.5f);
    runModuleBenchmark(state, filter, lightFilterBenchBlockSize);
}

} // namespace

BENCHMARK(benchmarkFormantBank);
BENCHMARK(benchmarkFormantModule);
BENCHMARK(benchmarkJuceIirPeak);
BENCHMARK(benchmarkJuceIirFivePeaks);
BENCHMARK(benchmarkRcMulti);
BENCHMARK(benchmarkJuceFirstOrderTpt);
BENCHMARK(benchmarkTwoPoleLowPass);
BENCHMARK(benchmarkJuceIirLowPass);
