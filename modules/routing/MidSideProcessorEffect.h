#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/routing/BandChainsEffect.h"
#include "modules/routing/BandChainsVoice.h"

#include <string>

namespace Znt {

// "@MSPR" ("Mid-Side Processor"): splits the input into mid, (L + R) / 2, and side,
// (L − R) / 2, runs each through an effect chain of its own ("Mid Processor" and
// "Side Processor") and recombines them, L = mid + side and R = mid − side from the
// chains' left outputs, blended with the input by "Dry/Wet" without smoothing. No
// parameters of its own, no settings; its bypass is not faded.
class MidSideProcessorEffect : public ModuleRow<MidSideProcessorEffect, BandChainsEffect, "@MSPR">
{
public:
    // The two chains in band order.
    enum Part
    {
        MidPart = 0,
        SidePart = 1
    };

    // One voice: the mid and side chains' voices over the shared scratch
    // (channels 0 and 1 mid, 2 and 3 side).
    class Voice : public BandChainsVoice
    {
    public:
        explicit Voice(MidSideProcessorEffect* owner);

        /** Split, the two chains, recombination; always true. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    };

    MidSideProcessorEffect(InstrumentContext* instrument, const std::string& name);
    ~MidSideProcessorEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;

    ParallelEffectChain* getMidChain() const noexcept { return getBandChain(MidPart); }
    ParallelEffectChain* getSideChain() const noexcept { return getBandChain(SidePart); }
};

} // namespace Znt
