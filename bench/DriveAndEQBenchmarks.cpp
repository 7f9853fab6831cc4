// Cost per sample frame of the library's graphic and three-band equalisers beside a JUCE
// IIR chain of the same band count, and of its distortion and soft clipper beside JUCE's
// wave shaper (tanh), at 44.1 and 96 kHz. The "per_sample" counter is the time of one
// stereo frame in a block of 512 frames of noise at -6 dB.

#include <benchmark/benchmark.h>

#include "JuceDriveAndEQBenchmarks.h"
#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/drive/Distortion.h"
#include "dsplib/effects/drive/SoftClipper.h"
#include "dsplib/effects/eq/GraphicEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"

namespace {

using namespace Fenn::Q7M;

template <class Effect>
void defaults(Effect&)
{
}

// Every band moved, +-6 dB in turn: the bank runs the same whatever the settings.
void bandsMoved(GraphicEQ& eq)
{
    for (int band = 0; band < GraphicEQ::numBands; ++band)
        eq.setParameter(band, band % 2 == 0 ? 0.75f : 0.25f);
}

// All three bands active, so the mid stage runs.
void threeBandsMoved(ThreeBandEQ& eq)
{
    eq.setParameter(ThreeBandEQ::LowGain, 0.7f);
    eq.setParameter(ThreeBandEQ::MidGain, 0.3f);
    eq.setParameter(ThreeBandEQ::HighGain, 0.7f);
}

// Anti-aliasing, its pre-emphasis and the true-peak estimate engaged.
void antiAliased(SoftClipper& clipper)
{
    clipper.setParameter(SoftClipper::ADAA, 1.0f);
    clipper.setParameter(SoftClipper::TruePeakLim, 1.0f);
}

void softMode(Distortion& distortion)
{
    distortion.setParameter(Distortion::Mode, 0.5f);
    distortion.setParameter(Distortion::Stereo, 1.0f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("GraphicEQ/Fenn::Q7M", benchmarkEffect<GraphicEQ>, bandsMoved));
    atBothRates(benchmark::RegisterBenchmark("GraphicEQ/juce::dsp::IIR x10", benchmarkJuceGraphicChain));
    atBothRates(benchmark::RegisterBenchmark("ThreeBandEQ/Fenn::Q7M", benchmarkEffect<ThreeBandEQ>, threeBandsMoved));
    atBothRates(benchmark::RegisterBenchmark("ThreeBandEQ/juce::dsp::IIR x3", benchmarkJuceThreeBandChain));
    atBothRates(benchmark::RegisterBenchmark("Distortion/Fenn::Q7M/hard mono", benchmarkEffect<Distortion>,
                                             defaults<Distortion>));
    atBothRates(
        benchmark::RegisterBenchmark("Distortion/Fenn::Q7M/soft stereo", benchmarkEffect<Distortion>, softMode));
    atBothRates(benchmark::RegisterBenchmark("SoftClipper/Fenn::Q7M/tanh", benchmarkEffect<SoftClipper>,
                                             defaults<SoftClipper>));
    atBothRates(
        benchmark::RegisterBenchmark("SoftClipper/Fenn::Q7M/tanh ADAA", benchmarkEffect<SoftClipper>, antiAliased));
    atBothRates(benchmark::RegisterBenchmark("WaveShaper/juce::dsp (tanh)", benchmarkJuceTanhShaper));
    return true;
}();

} // namespace
