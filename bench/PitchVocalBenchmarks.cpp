// Cost per stereo sample frame of the library's pitch, vocal and stereo effects, each
// at 44.1 and 96 kHz in the same run.

#include <benchmark/benchmark.h>

#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/pitch/AutoTune.h"
#include "dsplib/effects/pitch/PitchShift.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/utility/StereoPanTrim.h"
#include "dsplib/effects/utility/StereoWidth.h"
#include "dsplib/effects/vocal/TalkBox.h"
#include "dsplib/effects/vocal/VocalDoubler.h"
#include "dsplib/effects/vocal/VocalHarmonizer.h"
#include "dsplib/effects/vocal/Vocoder.h"

namespace {

using namespace Fenn::Q7M;

template <class Effect>
void defaults(Effect&)
{
}

// A fifth up: splices run all the time.
void shifterUp(PitchShifter& shifter)
{
    shifter.setParameter(PitchShifter::Shift, (7.0f + 24.0f) / 48.0f);
}

void spectralUp(PitchShift& shift)
{
    shift.setParameter(PitchShift::Shift, (7.0f + 12.0f) / 24.0f);
}

// Pan, phase and level all away from their defaults: the gains are not trivial.
void panTrimBusy(StereoPanTrim& trim)
{
    trim.setParameter(StereoPanTrim::PanL, 0.3f);
    trim.setParameter(StereoPanTrim::PhaseLR, 1.0f);
}

void widthWithDelay(StereoWidth& width)
{
    width.setParameter(StereoWidth::Width, 0.7f);
    width.setParameter(StereoWidth::Delay, 0.8f);
}

// The LFO and the envelope both move the vowel.
void talkBoxMoving(TalkBox& box)
{
    box.setParameter(TalkBox::LfoDepth, 0.8f);
    box.setParameter(TalkBox::EnvDepth, 0.8f);
}

void vocoderDigital(Vocoder& vocoder)
{
    vocoder.setParameter(Vocoder::Mode, 0.0f);
}

// The full analog bank: 24 bands.
void vocoderAnalog24(Vocoder& vocoder)
{
    vocoder.setParameter(Vocoder::Mode, 1.0f);
    vocoder.setParameter(Vocoder::Bands, 1.0f);
}

void eightDoubles(VocalDoubler& doubler)
{
    doubler.setParameter(VocalDoubler::VoiceNum, 1.0f);
}

// Four voices with the EQ and humanising on.
void harmonizerBusy(VocalHarmonizer& harmonizer)
{
    harmonizer.setParameter(VocalHarmonizer::EQOn, 1.0f);
    harmonizer.setParameter(VocalHarmonizer::EQMid, 0.8f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("AutoTune/Fenn::Q7M", benchmarkEffect<AutoTune>, defaults<AutoTune>));
    atBothRates(benchmark::RegisterBenchmark("PitchShift/Fenn::Q7M", benchmarkEffect<PitchShift>, spectralUp));
    atBothRates(benchmark::RegisterBenchmark("PitchShifter/Fenn::Q7M", benchmarkEffect<PitchShifter>, shifterUp));
    atBothRates(benchmark::RegisterBenchmark("StereoPanTrim/Fenn::Q7M", benchmarkEffect<StereoPanTrim>, panTrimBusy));
    atBothRates(benchmark::RegisterBenchmark("StereoWidth/Fenn::Q7M", benchmarkEffect<StereoWidth>, widthWithDelay));
    atBothRates(benchmark::RegisterBenchmark("TalkBox/Fenn::Q7M", benchmarkEffect<TalkBox>, talkBoxMoving));
    atBothRates(benchmark::RegisterBenchmark("VocalDoubler/Fenn::Q7M/8", benchmarkEffect<VocalDoubler>, eightDoubles));
    atBothRates(
        benchmark::RegisterBenchmark("VocalHarmonizer/Fenn::Q7M", benchmarkEffect<VocalHarmonizer>, harmonizerBusy));
    atBothRates(benchmark::RegisterBenchmark("Vocoder/Fenn::Q7M/Digital", benchmarkEffect<Vocoder>, vocoderDigital));
    atBothRates(benchmark::RegisterBenchmark("Vocoder/Fenn::Q7M/Analog24", benchmarkEffect<Vocoder>, vocoderAnalog24));
    return true;
}();

} // namespace
