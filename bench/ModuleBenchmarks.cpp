#include "JuceModuleBenchmarks.h"

#include "modules/filters/ZntKelFilter.h"
#include "modules/reverbs/ZntOrbitVerb.h"

#include <random>
#include <vector>

// The engine's driven low-pass and matrix reverb as modules (voices, smoothing and
// mixing included), against JUCE's ladder filter and reverb in the same program.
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

void benchmarkMatrixReverb(benchmark::State& state)
{
    Znt::ZntOrbitVerb reverb(nullptr, "Bench");
    runModule(state, reverb);
}

} // namespace

BENCHMARK(benchmarkDrivenLowPass)->Arg(44100);
BENCHMARK(benchmarkJuceLadderFilter)->Arg(44100);
BENCHMARK(benchmarkMatrixReverb)->Arg(44100);
BENCHMARK(benchmarkJuceReverb)->Arg(44100);
