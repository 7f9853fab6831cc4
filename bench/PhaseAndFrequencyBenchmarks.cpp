// Cost per stereo sample frame of the library's phaser and spectral gate, each beside
// JUCE's nearest dsp counterpart: juce::dsp::Phaser, and juce::dsp::FFT doing the
// forward and inverse 2048-point transforms the gate needs per frame (three frames in
// flight per channel, stereo).

#include <benchmark/benchmark.h>

#include "JucePhaseAndFrequencyBenchmarks.h"
#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/sieve/SoundSieve.h"

namespace {

using namespace Fenn::Q7M;

// Six poles, 1 Hz, half depth, 46 % feedback, half mix: the defaults.
void phaserDefaults(Phaser&) {}

// The defaults plus every per-bin feature: gate, dissolve and stereo phase turning.
void spectralBusy(Spectral& spectral)
{
    spectral.setParameter(Spectral::MinLev, 0.4f);
    spectral.setParameter(Spectral::Dissolve, 0.5f);
    spectral.setParameter(Spectral::Stereo, 0.5f);
    spectral.setParameter(Spectral::Attack, 0.3f);
    spectral.setParameter(Spectral::Release, 0.3f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("Phaser/Fenn::Q7M", benchmarkEffect<Phaser>, phaserDefaults));
    atBothRates(benchmark::RegisterBenchmark("Phaser/juce::dsp", benchmarkJucePhaser));
    atBothRates(benchmark::RegisterBenchmark("Spectral/Fenn::Q7M", benchmarkEffect<Spectral>, spectralBusy));
    atBothRates(benchmark::RegisterBenchmark("Spectral/juce::dsp::FFT", benchmarkJuceSpectralFrames));
    return true;
}();

} // namespace
