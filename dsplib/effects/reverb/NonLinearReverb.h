#pragma once

#include <cstdint>

#include "dsplib/effects/reverb/FadingTaps.h"
#include "dsplib/effects/reverb/StereoDiffuser.h"
#include "dsplib/effects/reverb/TankReverbEffect.h"
#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The library's gated and reversed reverb, as the "non-linear" programs of the early
    digital reverbs made them: not a decaying tank but a burst of a fixed length. The
    input's tone and its pre-delay feed four short allpasses (the diffusion, which
    turns each echo into a dense cluster), then a line read by 24 taps spread over
    Time. Their gains are the burst's envelope: flat for Gated (a dense tail that stops
    dead after Time), rising for Reverse (a swell that grows up to Time, then stops).
    Each side reads the same places with signs of its own, so a mono input comes out
    wide. With no feedback anywhere but in the short allpasses, the reverb has fallen
    silent about 80 ms after Time once its input has.

    Dry Delay holds the dry sound back, so that a reverse swell can lead into it; at
    Mix 0 the output is the input delayed by Dry Delay. A new Time, Shape or Dry Delay
    is reached by a 30 ms crossfade of the taps, never by moving them.
*/
class NonLinearReverb : public TankReverbEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        DryDelay = 0, ///< 0..1500 ms: how long the dry sound waits (a reverse swell leads into it)
        PreDelay,     ///< 0..250 ms between the sound and its burst
        Time,         ///< 50..1500 ms: the length of the burst
        Diffusion,    ///< 0 % separate echoes .. 100 % a smooth wash
        LowCut,       ///< 20..1000 Hz: the bass kept out of the burst
        HighCut,      ///< 1..20 kHz: the treble kept out of the burst
        Width,        ///< 0 % a mono burst .. 100 % each side its own
        Shape,        ///< Gated: flat, then cut; Reverse: rising, then cut
        Mix,          ///< dry/wet
        NumParameters
    };

    enum ShapeChoice : std::int32_t
    {
        Gated = 0,
        Reverse
    };

    static constexpr int numTaps = FadingTaps::maxTaps;

    NonLinearReverb(kxDSP_Parent* parent, kxStreamInfo* info);
    ~NonLinearReverb() override;

    /** The burst's taps now heard (for tests). */
    const FadingTaps::Set& burst() const noexcept { return taps.heardSet(); }
    /** The dry path's delay now heard, in samples (for tests). */
    std::int32_t dryDelaySamples() const noexcept { return dry.heardSet().taps[0].delay; }

protected:
    void applyTankParameter(std::int64_t index, float v) override;
    void prepareFor(float rate) override;
    void clearTail() noexcept override;
    void render(const float* inL, const float* inR, float* outL, float* outR,
                std::int64_t numSamples) noexcept override;
    std::int64_t samplesOnTheirWay() const noexcept override;

private:
    /** n frames, at most FadingTaps::maxRun. */
    void renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    void requestBurst() noexcept;
    void requestDryDelay() noexcept;

    StereoDiffuser<AllpassForm::StoreFirst> diffuser;
    LaneRing<2> burstLine;
    LaneRing<2> dryLine;
    FadingTaps taps;
    FadingTaps dry;
    std::int32_t longestBurst = 0;
    std::int32_t longestDry = 0;
    std::int32_t diffuserRing = 0;
};

} // namespace Fenn::Q7M
