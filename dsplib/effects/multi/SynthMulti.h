#pragma once

#include <cstdint>

#include "dsplib/effects/multi/SynthMultiChain.h"

namespace Fenn::Q7M {

/**
    The library's multi-effect chain for synthesizer sounds (registry name "SynthMulti"):
    drive, two modulation stages, a pitch-shifted layer, a tempo-syncable delay with a
    processed feedback loop and auto-clear, a reverb, a wet compressor with three routings,
    a wet EQ, an output EQ and a limiter, on 72 parameters and 8 hidden ones that the
    feedback setup writes. See SynthMultiChain for the signal flow and the threads.
*/
class SynthMulti : public SynthMultiChain
{
public:
    /** Parameters, in the order hosts see them; 72 to 79 are hidden. */
    enum Parameter : std::int32_t
    {
        DriveOn = 0,     ///< profiled distortion in
        DistModel,       ///< the distortion's profile
        DistMasterDrive, ///< how hard it drives
        DistMix,         ///< its dry/wet
        DistSplitHP,     ///< low edge of the driven band
        DistSplitLP,     ///< high edge of the driven band
        DistSmooth,      ///< low-pass after the drive
        Mod1On,          ///< first modulation in
        Mod1Mode,        ///< Flutter, Wow (vibrato), Tremolo, Auto-Pan
        Mod1Rate,        ///< its rate; the unit follows the mode
        Mod1Drift,       ///< how far the vibrato's rates wander
        Mod1Stereo,      ///< phase lag of the right vibrato
        Mod1Depth,       ///< vibrato or tremolo depth
        Mod2On,          ///< second modulation in
        Mod2Mode,        ///< Chorus, Multi-Chorus, Phaser, Flanger
        Mod2Rate,        ///< its LFO rate
        Mod2Mix,         ///< its dry/wet
        Mod2Stereo,      ///< offset of the right sweep (width for the multi-chorus)
        Mod2Fdbk,        ///< its feedback (none for the multi-chorus)
        Mod2Depth,       ///< its sweep depth
        PitchOn,         ///< pitch-shifted layer in
        PitchInterval,   ///< octave, third, fifth, up or down
        PitchMode,       ///< the shifter's material
        PitchDepth,      ///< share of the shifted layer
        PitchPosition,   ///< the layer feeds the reverb, or delay and reverb
        DelOn,           ///< delay heard
        TapMode,         ///< Single (spread taps), Dual (two times), Cross (ping-pong)
        Sync,            ///< times in note divisions of the host tempo
        Time,            ///< delay time
        Time2,           ///< the spread (Single) or the second time (Dual)
        TapWidth,        ///< stereo width of the echoes
        Feedback,        ///< echo repeats, scaled by the feedback setup
        FdbkSetup,       ///< the feedback loop's character
        FdbkResetOn,     ///< a transient clears the echoes
        FdbkResetThresh, ///< how sharp a transient must be
        RevOn,           ///< reverb heard
        SpaceMode,       ///< room character, Dense to Nano
        SpaceTime,       ///< decay
        SpaceDamp,       ///< treble damping of the decay
        SpacePreDel,     ///< pre-delay, 0..250 ms
        EnvFdbkOn,       ///< the input's envelope moves the feedback
        EnvFdbk,         ///< how far, either way
        EnvMixOn,        ///< the input's envelope moves the dry/wet mix
        EnvMix,          ///< how far, either way
        WetEQOn,         ///< EQ on the delay and reverb
        Low,             ///< its low shelf
        High,            ///< its high shelf
        HP,              ///< its high-pass
        LP,              ///< its low-pass
        Balance,         ///< left/right balance of the wet signal
        Width,           ///< width of the wet signal
        CompOn,          ///< wet compressor in
        CompAttack,      ///< its attack
        CompRelease,     ///< its release
        CompDepth,       ///< how deep it pushes, up to 60 dB
        CompRouting,     ///< on the mix, keyed by the dry signal, or on the wet signal
        DelOutMix,       ///< delay level
        RevOutMix,       ///< reverb level
        CombinedMix,     ///< dry/wet
        EQOn,            ///< output EQ in
        EQMode,          ///< MANUAL (three bands) or a device profile
        EQDepth,         ///< how much of the EQ is applied
        EQLowGain,       ///< manual low band
        EQLowFreq,
        EQMidGain, ///< manual mid band
        EQMidFreq,
        EQMidQ,
        EQHighGain, ///< manual high band
        EQHighFreq,
        OutWidth,       ///< output width
        OutGain,        ///< output level
        OutLimit,       ///< output limiter threshold, off at the top
        FdbkHP,         ///< hidden: high-pass in the feedback loop
        FdbkLP,         ///< hidden: low-pass in the loop
        FdbkFilterReso, ///< hidden: resonance peak in the loop
        FdbkResoFreq,   ///< hidden: where the peak sits
        FdbkLFO,        ///< hidden: how far an LFO sweeps the peak
        FdbkLFORate,    ///< hidden: that LFO's rate
        FdbkDist,       ///< hidden: saturation in the loop
        FdbkComp,       ///< hidden: limiting in the loop
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 72;
    /** setData key that empties the delay at the next block. */
    static constexpr std::uint32_t clearKey = 81;

    SynthMulti(kxDSP_Parent* parent, kxStreamInfo* info);

    /** One float: "envF" the delay's envelope follower; "imtl", "imtr", "omtl", "omtr" the
        input and output peaks (1 at 0 dBFS, 0 at -100 dB; halved on each read); "trig" 1
        for five reads after an auto-clear. Other keys: nothing. */
    void* getData(std::uint32_t key, std::size_t* size) override;
};

} // namespace Fenn::Q7M
