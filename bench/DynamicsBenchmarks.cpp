// Cost per sample frame of the library's gates, limiters and Dyn3 compressor at 44.1 and
// 96 kHz, beside JUCE's noise gate and limiter (and, registered with the main-road
// effects, JUCE's compressor). The "per_sample" counter is the time of one stereo frame
// in a block of 512 frames of noise at -6 dB.

#include <benchmark/benchmark.h>

#include "JuceDynamicsBenchmarks.h"
#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/dynamics/Dyn3Compressor.h"
#include "dsplib/effects/dynamics/Gate.h"
#include "dsplib/effects/dynamics/Maximizer.h"
#include "dsplib/effects/dynamics/NoiseGate.h"
#include "dsplib/effects/dynamics/SafetyLimiter.h"

namespace {

using namespace Fenn::Q7M;

template <class Effect>
void defaults(Effect&)
{
}

// The filtered key: a low-pass at 5 kHz and the high-pass at 100 Hz.
void keyFilterIn(Gate& gate)
{
    gate.setParameter(Gate::KeyFilter, 0.5f);
    gate.setParameter(Gate::Lowpass, 0.8f);
    gate.setParameter(Gate::Highpass, 0.233f);
}

void denoiseOn(NoiseGate& gate)
{
    gate.setParameter(NoiseGate::DenoiseFilter, 1.0f);
}

// The 2.45 ms look-ahead a host that asks the latency gets: the long mode.
void lookAheadPreset(Maximizer& maximizer)
{
    maximizer.setData(kxFourCC("LAH5"), nullptr, 0);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("Gate/Fenn::Q7M", benchmarkEffect<Gate>, defaults<Gate>));
    atBothRates(benchmark::RegisterBenchmark("Gate/Fenn::Q7M/key filter", benchmarkEffect<Gate>, keyFilterIn));
    atBothRates(benchmark::RegisterBenchmark("NoiseGate/Fenn::Q7M", benchmarkEffect<NoiseGate>, defaults<NoiseGate>));
    atBothRates(benchmark::RegisterBenchmark("NoiseGate/Fenn::Q7M/denoise", benchmarkEffect<NoiseGate>, denoiseOn));
    atBothRates(benchmark::RegisterBenchmark("NoiseGate/juce::dsp", benchmarkJuceNoiseGate));
    atBothRates(benchmark::RegisterBenchmark("Maximizer/Fenn::Q7M/long", benchmarkEffect<Maximizer>, lookAheadPreset));
    atBothRates(
        benchmark::RegisterBenchmark("Maximizer/Fenn::Q7M/short", benchmarkEffect<Maximizer>, defaults<Maximizer>));
    atBothRates(benchmark::RegisterBenchmark("SafetyLimiter/Fenn::Q7M", benchmarkEffect<SafetyLimiter>,
                                             defaults<SafetyLimiter>));
    atBothRates(benchmark::RegisterBenchmark("Limiter/juce::dsp", benchmarkJuceSlowLimiter));
    atBothRates(benchmark::RegisterBenchmark("Dyn3Compressor/Fenn::Q7M", benchmarkEffect<Dyn3Compressor>,
                                             defaults<Dyn3Compressor>));
    return true;
}();

} // namespace
