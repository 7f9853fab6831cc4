// Cost per sample frame of the library's profiled distortion and amp simulator at 44.1
// and 96 kHz, beside JUCE's oversampled wave shaper and a wave shaper among IIR filters.
// The "per_sample" counter is the time of one stereo frame in a block of 512 frames of
// noise at -6 dB.

#include <benchmark/benchmark.h>

#include "JuceDriveBenchmarks.h"
#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/composite/TimbraMKII.h"
#include "dsplib/effects/drive/AmpSimulator.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"

namespace {

using namespace Fenn::Q7M;

// The model is written at the next blocks (a fade out, two dry blocks, a fade in); the
// benchmark's two seconds of settling cover them.
template <std::int32_t Model>
void profiledModel(ProfiledDistortion& distortion)
{
    distortion.setParameter(ProfiledDistortion::DistModel, static_cast<float>(Model) / 8.0f);
    distortion.setParameter(ProfiledDistortion::DistMasterDrive, 0.8f);
}

void drivenAmp(AmpSimulator& amp)
{
    amp.setParameter(AmpSimulator::Drive, 0.7f);
    amp.setParameter(AmpSimulator::SoftClip, 0.5f);
    amp.setParameter(AmpSimulator::TopBoost, 0.5f);
}

void everyPartOn(TimbraMKII& timbra)
{
    for (std::int64_t i = TimbraMKII::VibOn; i <= TimbraMKII::EQOn; ++i)
        timbra.setParameter(i, 1.0f);
    for (const std::int64_t depth : {11, 21, 28, 39, 52, 61})
        timbra.setParameter(depth, 0.6f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("ProfiledDistortion/Fenn::Q7M/Amp Classic",
                                             benchmarkEffect<ProfiledDistortion>, profiledModel<0>));
    atBothRates(benchmark::RegisterBenchmark("ProfiledDistortion/Fenn::Q7M/Digital",
                                             benchmarkEffect<ProfiledDistortion>, profiledModel<8>));
    atBothRates(benchmark::RegisterBenchmark("ProfiledDistortion/juce::dsp/WaveShaper 2x oversampled",
                                             benchmarkJuceOversampledShaper));
    atBothRates(benchmark::RegisterBenchmark("AmpSimulator/Fenn::Q7M", benchmarkEffect<AmpSimulator>, drivenAmp));
    atBothRates(benchmark::RegisterBenchmark("AmpSimulator/juce::dsp/WaveShaper and IIR filters",
                                             benchmarkJuceShaperWithFilters));
    atBothRates(
        benchmark::RegisterBenchmark("TimbraMKII/Fenn::Q7M/every part", benchmarkEffect<TimbraMKII>, everyPartOn));
    return true;
}();

} // namespace
