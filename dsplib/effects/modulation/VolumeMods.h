#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/oscillators/WanderingLfo.h"

namespace Fenn::Q7M {

/**
    The amplitude twin of the tape-style vibrato: a tremolo of a fast and a slow LFO at
    once, with random rate wander, a slow random drift of the depth, a right-channel
    phase offset, and random drop-outs, short gaps that fade out and back in as from
    worn tape. No delay line; the cost is a few multiplies per sample.
*/
class VolumeMods : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        VolDepth = 0,   ///< tremolo depth; also scales the drop-outs below 40 %
        VolVary,        ///< how far the depth drifts down at random
        VolFastRate,    ///< fast LFO, 4..30 Hz
        VolSlowRate,    ///< slow LFO, 0.1..4 Hz
        VolBalance,     ///< Fast/Slow: 0 fast only, 0.5 both, 1 slow only
        VolFastDrift,   ///< how far the fast rate wanders, up to 1.6 octaves
        VolSlowDrift,   ///< how far the slow rate wanders
        VolStereo,      ///< right phases lag the left; above 50 % each side drops out on its own
        VolDropOuts,    ///< how long and how often the signal drops out
        VolDepthOffset, ///< scales the depth (hidden; owners trim it)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 9;

    VolumeMods(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VolumeMods() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Samples of drop-out still to run on the left and right (0 outside a drop-out). */
    std::int32_t leftDropOut() const noexcept { return dropLeft; }
    std::int32_t rightDropOut() const noexcept { return dropRight; }

    /** The gains (0..1) the drop-outs apply now. */
    float leftGate() const noexcept { return gateLeft; }
    float rightGate() const noexcept { return gateRight; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** Draws the next drop-out's lengths and the interval after it (none is running). */
    void startDropOut() noexcept;
    void restAfterSilence() noexcept;

    WanderingLfo fast; ///< phases start at 0.75, the crest, where the gain is 1
    WanderingLfo slow;

    BlockSmoothedValue depth;
    BlockSmoothedValue dropAmount; ///< wet share of the drop-out gates
    float vary = 0.0f;
    float drift = 1.0f; ///< drifting depth gain, moving linearly by driftSlope
    float driftSlope = 0.0f;
    std::int32_t driftCountdown = 1;

    float stereoRaw = 0.0f;
    float stereoTarget = 0.0f;
    float stereoFast = 0.0f;
    float stereoSlow = 0.0f;
    float balance = 0.0f;
    float balanceTarget = 0.0f;

    std::int32_t dropLeft = 0;
    std::int32_t dropRight = 0;
    std::int32_t intervalCountdown = 1;
    float gateLeft = 1.0f;
    float gateRight = 1.0f;
    float minLength = 0.0f; ///< seconds
    float lengthRange = 0.0f;
    float minInterval = 0.0f;
    float intervalRange = 0.0f;

    float glide10 = 0.0f; ///< 10 Hz one-pole: rates, offsets, balance
    float glide20 = 0.0f; ///< 20 Hz one-pole: the drop-out gates
};

} // namespace Fenn::Q7M
