#include "JuceModuleBenchmarks.h"
#include "ModuleBenchmarkRunner.h"

#include "modules/filters/XPanderFilterEffect.h"
#include "modules/filters/ZntSvf12.h"
#include "modules/filters/ZntSvf24.h"
#include "platform/FloatingPointModeGuard.h"

#include <string>
#include <vector>

// The state-variable filters (two and four poles) and the XPander filter at two and four
// passes per sample, as modules (voices, mixing and the Dry/Wet blend included), against
// JUCE's state-variable and ladder filters in the same program.
namespace {

template <class Module>
void runFilter(benchmark::State& state, Module& module, const std::string& settings = {})
{
    // The engine renders with flush-to-zero; the XPander core relies on it.
    Platform::FloatingPointModeGuard flushToZero;
    if (!settings.empty())
        module.getSettings()->setState(settings);
    runModuleBenchmark(state, module, moduleBenchBlockSize);
}

void benchmarkTwoPoleSvf(benchmark::State& state)
{
    Znt::Filter::ZntSvf12 filter(nullptr, "Bench");
    filter.setParameter(Znt::Filter::ZntSvf::Mode, 0.5f);
    runFilter(state, filter);
}

void benchmarkFourPoleSvf(benchmark::State& state)
{
    Znt::Filter::ZntSvf24 filter(nullptr, "Bench");
    runFilter(state, filter);
}

// Accuracy 4 (the library sine): what the coefficient updates cost while the cutoff
// glides, the module's Cutoff moved before every block.
void benchmarkGlidingTwoPoleSvf(benchmark::State& state)
{
    Znt::Filter::ZntSvf12 filter(nullptr, "Bench");
    filter.getSettings()->setState(std::string(R"({"accuracy":4})"));
    Platform::FloatingPointModeGuard flushToZero;
    std::vector<float> left(moduleBenchBlockSize, 0.1f), right(moduleBenchBlockSize, -0.1f);
    float* channels[2] = {left.data(), right.data()};
    filter.start();
    filter.setProcessingLevel(1);
    filter.rebuildVoices(false, true);
    int block = 0;
    for (auto _ : state)
    {
        filter.setParameter(Znt::Filter::ZntSvf::Cutoff, (block++ % 2) != 0 ? 0.3f : 0.7f);
        filter.controlBlockTick();
        filter.renderReplacing(channels, channels, 0, moduleBenchBlockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        moduleBenchBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    filter.stop();
}

void benchmarkXPanderTwoTimes(benchmark::State& state)
{
    Znt::XPanderFilterEffect filter(nullptr, "Bench");
    filter.setParameter(Znt::XPanderFilterEffect::Mode, 3.0f / 11.0f); // "LP4"
    runFilter(state, filter);
}

void benchmarkXPanderFourTimes(benchmark::State& state)
{
    Znt::XPanderFilterEffect filter(nullptr, "Bench");
    filter.setParameter(Znt::XPanderFilterEffect::Mode, 3.0f / 11.0f);
    runFilter(state, filter, R"({"oversample":2})");
}

} // namespace

BENCHMARK(benchmarkTwoPoleSvf)->Arg(44100);
BENCHMARK(benchmarkFourPoleSvf)->Arg(44100);
BENCHMARK(benchmarkGlidingTwoPoleSvf)->Arg(44100);
BENCHMARK(benchmarkXPanderTwoTimes)->Arg(44100);
BENCHMARK(benchmarkXPanderFourTimes)->Arg(44100);
