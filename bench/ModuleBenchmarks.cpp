#include "JuceModuleBenchmarks.h"

#include "modules/filters/ZntKelFilter.h"
#include "modules/filters/ZntOtaFilter.h"
#include "modules/filters/ZntSh101Filter.h"
#include "modules/filters/ZntVellumTarrowFilter.h"
#include "modules/reverbs/ZntOrbitVerb.h"

#include <random>
#include <vector>

// The engine's driven low-pass, OTA, SH-101 and Vellum ladder filters and its matrix
// reverb as modules (voices, smoothing and mixing included), against JUCE's ladder and
// state-variable filters and its reverb in the same program.
namespace {

template <class Module>
void runModule(benchmark::State& state, Module& module)
{
    std::vector<float> sourceLeft(moduleBenchBlockSize), sourceRight(moduleBenchBlockSize);
    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (int i = 0; i < moduleBenchBlockSize; ++i)
    {
        sourceLeft[static_cast<std::size_t>(i)] = uniform(random);
        sourceRight[static_cast<std::size_t>(i)] = uniform(random);
    }
    std::vector<float> left(moduleBenchBlockSize), right(moduleBenchBlockSize);
    float* channels[2] = {left.data(), right.data()};
    module.start();
    module.setProcessingLevel(1);
    module.rebuildVoices(false, true);
    for (auto _ : state)
    {
        left = sourceLeft;
        right = sourceRight;
        module.controlBlockTick();
        module.renderReplacing(channels, channels, 0, moduleBenchBlockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        moduleBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    module.stop();
}

void benchmarkDrivenLowPass(benchmark::State& state)
{
    Znt::Filter::ZntKelFilter filter(nullptr, "Bench");
    runModule(state, filter);
}

void benchmarkOtaFilter(benchmark::State& state)
{
    Znt::Filter::ZntOtaFilter filter(nullptr, "Bench");
    runModule(state, filter);
}

void benchmarkSh101Filter(benchmark::State& state)
{
    Znt::Filter::ZntSh101Filter filter(nullptr, "Bench");
    runModule(state, filter);
}

void benchmarkVellumLadderFilter(benchmark::State& state)
{
    Znt::Filter::ZntVellumTarrowFilter filter(nullptr, "Bench");
    filter.setParameter(Znt::Filter::ZntVellumTarrowFilter::Rez, 0.5f);
    filter.setParameter(Znt::Filter::ZntVellumTarrowFilter::Output, 3.0f / 7.0f); // "LPF4"
    runModule(state, filter);
}

void benchmarkMatrixReverb(benchmark::State& state)
{
    Znt::ZntOrbitVerb reverb(nullptr, "Bench");
    runModule(state, reverb);
}

} // namespace

BENCHMARK(benchmarkDrivenLowPass)->Arg(44100);
BENCHMARK(benchmarkJuceLadderFilter)->Arg(44100);
BENCHMARK(benchmarkOtaFilter)->Arg(44100);
BENCHMARK(benchmarkSh101Filter)->Arg(44100);
BENCHMARK(benchmarkVellumLadderFilter)->Arg(44100);
BENCHMARK(benchmarkJuceStateVariableFilter)->Arg(44100);
BENCHMARK(benchmarkMatrixReverb)->Arg(44100);
BENCHMARK(benchmarkJuceReverb)->Arg(44100);
