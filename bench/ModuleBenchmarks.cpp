#include "JuceModuleBenchmarks.h"
#include "ModuleBenchmarkRunner.h"

#include "modules/filters/ZntKelFilter.h"
#include "modules/filters/ZntOtaFilter.h"
#include "modules/filters/ZntSh101Filter.h"
#include "modules/filters/ZntVellumTarrowFilter.h"
#include "modules/reverbs/ZntOrbitVerb.h"

// The engine's driven low-pass, OTA, SH-101 and Vellum ladder filters and its matrix
// reverb as modules (voices, smoothing and mixing included), against JUCE's ladder and
// state-variable filters and its reverb in the same program.
namespace {

template <class Module>
void runModule(benchmark::State& state, Module& module)
{
    runModuleBenchmark(state, module, moduleBenchBlockSize);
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
BENCHMARK(benchmarkJuceModuleLadderFilter)->Arg(44100);
BENCHMARK(benchmarkOtaFilter)->Arg(44100);
BENCHMARK(benchmarkSh101Filter)->Arg(44100);
BENCHMARK(benchmarkVellumLadderFilter)->Arg(44100);
BENCHMARK(benchmarkJuceModuleStateVariableFilter)->Arg(44100);
BENCHMARK(benchmarkMatrixReverb)->Arg(44100);
BENCHMARK(benchmarkJuceModuleReverb)->Arg(44100);
