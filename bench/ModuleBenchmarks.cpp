#include "JuceModuleBenchmarks.h"
#include "ModuleBenchmarkRunner.h"

#include "modules/filters/ZntKelFilter.h"
#include "modules/reverbs/ZntOrbitVerb.h"

// The engine's driven low-pass and matrix reverb as modules (voices, smoothing and
// mixing included), against JUCE's ladder filter and reverb in the same program.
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
