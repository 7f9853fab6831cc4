// Cost per stereo sample frame of the synth multi-effect chains with every stage on,
// at 44.1 and 96 kHz in the same run.

#include <benchmark/benchmark.h>

#include "LibraryEffectBenchmark.h"
#include "dsplib/effects/multi/SynthMulti.h"
#include "dsplib/effects/multi/SynthMultiV2.h"

namespace {

using namespace Fenn::Q7M;
using Role = SynthMultiChain::Role;

// Drive, both modulations, the pitch layer into delay and reverb, a resonant moving
// feedback loop with auto-clear, pre-delay, envelopes, wet EQ, the keyed compressor, the
// manual output EQ and the limiter: every per-sample path runs.
template <class Chain>
void everyStage(Chain& chain)
{
    const auto set = [&chain](Role role, float x) { chain.setParameter(chain.indexOf(role), x); };
    for (Role on : {Role::DriveOn, Role::Mod1On, Role::Mod2On, Role::PitchOn, Role::DelOn, Role::FdbkResetOn,
                    Role::RevOn, Role::EnvFdbkOn, Role::EnvMixOn, Role::WetEQOn, Role::CompOn, Role::EQOn})
        set(on, 1.0f);
    set(Role::PitchPosition, 1.0f);
    set(Role::FdbkSetup, 18.0f / 23.0f); // "Dist Mid": resonance, LFO, saturation
    set(Role::SpacePreDel, 0.4f);
    set(Role::Low, 0.7f);
    set(Role::HP, 0.3f);
    set(Role::LP, 0.7f);
    set(Role::CompRouting, 0.5f); // "Sidechain"
    set(Role::OutLimit, 0.4f);
}

void atBothRates(benchmark::internal::Benchmark* b)
{
    b->Arg(44100)->Arg(96000)->ArgName("rate");
}

[[maybe_unused]] const bool registered = [] {
    atBothRates(benchmark::RegisterBenchmark("SynthMulti/Fenn::Q7M/EveryStage", benchmarkEffect<SynthMulti>,
                                             everyStage<SynthMulti>));
    atBothRates(benchmark::RegisterBenchmark("SynthMultiV2/Fenn::Q7M/EveryStage", benchmarkEffect<SynthMultiV2>,
                                             everyStage<SynthMultiV2>));
    return true;
}();

} // namespace
