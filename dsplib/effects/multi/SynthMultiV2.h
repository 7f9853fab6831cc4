#pragma once

#include <cstdint>

#include "dsplib/effects/multi/SynthMultiChain.h"

namespace Fenn::Q7M {

/**
    The second version of the synth multi-effect chain (registry name "SynthMultiV2"):
    SynthMulti with a four-band manual output EQ with low and high cut, a user make-up gain
    for the compressor, ten placeholder parameters, everything but the modulation and
    drive switched off by default, other keyed data and no level meters. Its silence tail
    listens to the output before the output EQs and the limiter. 88 parameters and 8
    hidden ones; the parameters not commented here are SynthMulti's.
*/
class SynthMultiV2 : public SynthMultiChain
{
public:
    /** Parameters, in the order hosts see them; 88 to 95 are hidden. */
    enum Parameter : std::int32_t
    {
        DriveOn = 0,
        DistModel,
        DistMasterDrive,
        DistMix,
        DistSplitHP,
        DistSplitLP,
        DistSmooth,
        Mod1On,
        Mod1Mode,
        Mod1Rate,
        Mod1Drift,
        Mod1Stereo,
        Mod1Depth,
        Mod2On,
        Mod2Mode,
        Mod2Rate,
        Mod2Mix,
        Mod2Stereo,
        Mod2Fdbk,
        Mod2Depth,
        PitchOn, ///< off by default
        PitchInterval,
        PitchMode,
        PitchDepth,
        PitchPosition,
        DelOn, ///< off by default
        TapMode,
        Sync,
        Time,
        Time2,
        TapWidth,
        Feedback,
        FdbkSetup,
        FdbkResetOn,
        FdbkResetThresh,
        RevOn, ///< off by default
        SpaceMode,
        SpaceTime,
        SpaceDamp,
        SpacePreDel,
        EnvFdbkOn, ///< off by default
        EnvFdbk,
        EnvMixOn,
        EnvMix,
        WetEQOn, ///< off by default
        Low,
        High,
        HP,
        LP,
        Balance,
        Width,
        CompOn, ///< off by default
        CompAttack,
        CompRelease,
        CompDepth,
        CompMakeUp, ///< make-up on top of the automatic one, ±15 dB, while the compressor is on
        CompRouting,
        DelOutMix,
        RevOutMix,
        CombinedMix,
        EQOn,
        EQMode, ///< MANUAL (four bands) or a device profile
        EQDepth,
        EQLowGain,
        EQLowFreq,
        EQMidGain,
        EQMidFreq,
        EQMidQ,
        EQHiMidGain, ///< manual high-mid band
        EQHiMidFreq,
        EQHiMidQ,
        EQHighGain,
        EQHighFreq,
        EQLowCut,  ///< manual low cut, 10..1000 Hz
        EQHighCut, ///< manual high cut, 200..20000 Hz
        OutWidth,
        OutGain,
        OutLimit,
        OTT01, ///< placeholders 78 to 87: stored and reported, nothing else
        OTT02,
        OTT03,
        OTT04,
        OTT05,
        OTT06,
        OTT07,
        OTT08,
        OTT09,
        OTT10,
        FdbkHP, ///< hidden 88 to 95: the feedback loop, written by FdbkSetup
        FdbkLP,
        FdbkFilterReso,
        FdbkResoFreq,
        FdbkLFO,
        FdbkLFORate,
        FdbkDist,
        FdbkComp,
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 88;
    /** setData key that empties the delay at the next block. */
    static constexpr std::uint32_t clearKey = 97;
    /** getData key of the trigger indicator besides "omtr" and "trig". */
    static constexpr std::uint32_t triggerKey = 1100;

    SynthMultiV2(kxDSP_Parent* parent, kxStreamInfo* info);

    /** One float: "omtl" the delay's envelope follower; "omtr", "trig" and triggerKey 1 for
        five reads after an auto-clear. Other keys ("envF", "imtl", "imtr" too): nothing. */
    void* getData(std::uint32_t key, std::size_t* size) override;
};

} // namespace Fenn::Q7M
