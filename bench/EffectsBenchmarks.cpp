// Cost per sample frame of the library's main-road effects at 44.1 and 96 kHz, each
// beside JUCE's nearest dsp processor. The "per_sample" counter is the time of one
// stereo frame in a block of 512.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "JuceEffectsBenchmarks.h"
#include "LibraryEffectBenchmark.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/modulation/DimensionChorus.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/VintageChorus.h"

namespace {

using namespace Fenn::Q7M;

void stereoDelay(Delay& delay)
{
    delay.setParameter(Delay::Mode, 0.5f);
}

template <class Effect>
void defaults(Effect&)
{
}

// Six voices on the triangle: the cascade, the costliest of the voice counts.
void sixVoices(MultiChorus& chorus)
{
    chorus.setParameter(MultiChorus::Mode, 1.0f);
    chorus.setParameter(MultiChorus::LfoWave, 0.0f);
}

// Feedback and a rounded sweep engaged.
void flangerWithFeedback(Flanger& flanger)
{
    flanger.setParameter(Flanger::Feedback, 0.8f);
    flanger.setParameter(Flanger::LfoWave, 0.5f);
}

// Every section engaged: cuts at 40 Hz and 16 kHz, four bands at +-3 dB.
void everySectionOn(ParametricEQ& eq)
{
    eq.setParameter(ParametricEQ::LowCutFreq, std::log(2.0f) / std::log(400.0f));
    eq.setParameter(ParametricEQ::LowCutIn, 1.0f);
    eq.setParameter(ParametricEQ::LowGain, 0.625f);
    eq.setParameter(ParametricEQ::LowMidGain, 0.4167f);
    eq.setParameter(ParametricEQ::HighMidGain, 0.5833f);
    eq.setParameter(ParametricEQ::HighGain, 0.375f);
    eq.setParameter(ParametricEQ::HighCutFreq, std::log(16000.0f / 120.0f) / std::log(20000.0f / 120.0f));
    eq.setParameter(ParametricEQ::HighCutIn, 1.0f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(
        benchmark::RegisterBenchmark("Compressor/Fenn::Q7M", benchmarkEffect<Compressor>, defaults<Compressor>));
    atBothRates(benchmark::RegisterBenchmark("Compressor/juce::dsp", benchmarkJuceCompressor));
    atBothRates(benchmark::RegisterBenchmark("Delay/Fenn::Q7M", benchmarkEffect<Delay>, stereoDelay));
    atBothRates(benchmark::RegisterBenchmark("Delay/juce::dsp::DelayLine", benchmarkJuceDelayLine));
    atBothRates(benchmark::RegisterBenchmark("Chorus/Fenn::Q7M", benchmarkEffect<Chorus>, defaults<Chorus>));
    atBothRates(benchmark::RegisterBenchmark("Chorus/juce::dsp", benchmarkJuceChorus));
    atBothRates(benchmark::RegisterBenchmark("DimensionChorus/Fenn::Q7M", benchmarkEffect<DimensionChorus>,
                                             defaults<DimensionChorus>));
    atBothRates(benchmark::RegisterBenchmark("MultiChorus/Fenn::Q7M", benchmarkEffect<MultiChorus>, sixVoices));
    atBothRates(benchmark::RegisterBenchmark("VintageChorus/Fenn::Q7M", benchmarkEffect<VintageChorus>,
                                             defaults<VintageChorus>));
    atBothRates(benchmark::RegisterBenchmark("Flanger/Fenn::Q7M", benchmarkEffect<Flanger>, flangerWithFeedback));
    atBothRates(benchmark::RegisterBenchmark("ParametricEQ/Fenn::Q7M", benchmarkEffect<ParametricEQ>, everySectionOn));
    atBothRates(benchmark::RegisterBenchmark("ParametricEQ/juce::dsp::IIR", benchmarkJuceIIR));
    return true;
}();

} // namespace
