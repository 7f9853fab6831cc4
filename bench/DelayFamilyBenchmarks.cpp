// Cost per sample frame of the library's delay family at 44.1 and 96 kHz, in the same
// program as JUCE's dsp::DelayLine echo ("Delay/juce::dsp::DelayLine"), the nearest JUCE
// processor. The "per_sample" counter is the time of one stereo frame in a block of 512.

#include <benchmark/benchmark.h>

#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/delay/DiffuserDelay.h"
#include "dsplib/effects/delay/DiffusorDelayMKII.h"
#include "dsplib/effects/delay/DynamicDelay.h"
#include "dsplib/effects/delay/FilterTapDelay.h"
#include "dsplib/effects/delay/FinalDelay.h"
#include "dsplib/effects/delay/MultiTapDelay.h"
#include "dsplib/effects/delay/MultiTapSurround.h"
#include "dsplib/effects/delay/ProDelay.h"
#include "dsplib/effects/delay/TapeDelay.h"
#include "dsplib/effects/delay/ValveDelay.h"

namespace {

using namespace Fenn::Q7M;

template <class Effect>
void defaults(Effect&)
{
}

// Stereo routing with the envelope working on the feedback and the mix.
void duckingStereo(DynamicDelay& delay)
{
    delay.setParameter(DynamicDelay::Mode, 0.5f);
}

// The resonant, limited feedback path engaged, off-centre times.
void colouredRepeats(FinalDelay& delay)
{
    delay.setParameter(FinalDelay::FdbkFilterReso, 0.5f);
    delay.setParameter(FinalDelay::Ratio, 0.3f);
}

// Ping-pong with the filters in the loop and an audible mix.
void valveEcho(ValveDelay& delay)
{
    delay.setParameter(ValveDelay::Mix, 0.5f);
}

// All four heads playing, with wow.
void fourHeads(TapeDelay& tape)
{
    for (int head = 0; head < TapeDelay::numHeads; ++head)
        tape.setParameter(TapeDelay::On1 + head * TapeDelay::headParameters, 1.0f);
    tape.setParameter(TapeDelay::Wow, 0.5f);
}

// The default eight band-pass taps with the cutoff LFO and a sine pre-delay sweep.
void sweptTaps(FilterTapDelay& delay)
{
    delay.setParameter(FilterTapDelay::CutoffDepth, 0.5f);
    delay.setParameter(FilterTapDelay::ModMode, 0.2f);
}

// Analog mode with diffusion, resonance sweep, limiter and vibrato all engaged.
void everythingOn(ProDelay& delay)
{
    delay.setParameter(ProDelay::DiffDepth, 0.5f);
    delay.setParameter(ProDelay::FdbkFilterReso, 0.5f);
    delay.setParameter(ProDelay::FdbkLFO, 0.5f);
    delay.setParameter(ProDelay::FdbkComp, 0.5f);
    delay.setParameter(ProDelay::VibratoDepth, 0.5f);
    delay.setParameter(ProDelay::FdbkResetOn, 1.0f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("DynamicDelay/Fenn::Q7M", benchmarkEffect<DynamicDelay>, duckingStereo));
    atBothRates(benchmark::RegisterBenchmark("FinalDelay/Fenn::Q7M", benchmarkEffect<FinalDelay>, colouredRepeats));
    atBothRates(benchmark::RegisterBenchmark("ValveDelay/Fenn::Q7M", benchmarkEffect<ValveDelay>, valveEcho));
    atBothRates(benchmark::RegisterBenchmark("TapeDelay/Fenn::Q7M", benchmarkEffect<TapeDelay>, fourHeads));
    atBothRates(benchmark::RegisterBenchmark("MultiTapDelay/Fenn::Q7M", benchmarkEffect<MultiTapDelay>,
                                             defaults<MultiTapDelay>));
    atBothRates(benchmark::RegisterBenchmark("MultiTapSurround/Fenn::Q7M", benchmarkEffect<MultiTapSurround>,
                                             defaults<MultiTapSurround>));
    atBothRates(benchmark::RegisterBenchmark("DiffuserDelay/Fenn::Q7M", benchmarkEffect<DiffuserDelay>,
                                             defaults<DiffuserDelay>));
    atBothRates(benchmark::RegisterBenchmark("DiffusorDelayMKII/Fenn::Q7M", benchmarkEffect<DiffusorDelayMKII>,
                                             defaults<DiffusorDelayMKII>));
    atBothRates(benchmark::RegisterBenchmark("FilterTapDelay/Fenn::Q7M", benchmarkEffect<FilterTapDelay>, sweptTaps));
    atBothRates(benchmark::RegisterBenchmark("ProDelay/Fenn::Q7M", benchmarkEffect<ProDelay>, everythingOn));
    return true;
}();

} // namespace
