#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/ModulatedDelayLine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/oscillators/WanderingLfo.h"

namespace Fenn::Q7M {

class Compressor;

/**
    Tape-style pitch vibrato: each channel is read from its own one-second line at a
    delay swept by two LFOs at once, a fast one (flutter) and a slow one (wow). Their
    rates wander at random around the settings, their common depth drifts slowly at
    random, and the right channel's phases can lag the left. X-Mod adds either the
    high-passed, compressed product of the dry and the delayed signal or their
    difference.

    Besides the block process, owners that modulate their own signal paths call the
    per-sample entry points: processFrame (fast LFO only, as a reverb's pitch
    modulator) and processFrameDual (both LFOs). They skip Mix, X-Mod, stereo offsets,
    random wander and the silence rule; the owner calls setStreamInfo first (null
    re-prepares from the kept stream, clearing the lines) and sets parameters with
    setParameter.
*/
class DoubleVibrato : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        VibDepth = 0,   ///< pitch depth; below 5 % the effect fades itself to the dry signal
        VibVary,        ///< how far the depth drifts down at random
        VibFlutterRate, ///< fast LFO, 0.5..20 Hz (0.2..20.2 Hz with 'exfr')
        VibDrift,       ///< how far both rates wander, up to 4 octaves
        VibStereo,      ///< right phases lag the left, up to half a cycle
        VibWowRate,     ///< slow LFO, 0.1..4 Hz
        VibXMod,        ///< cross-modulation amount; at 100 % the plain vibrato is gone
        VibXModType,    ///< Mult (product, compressed) or Diff (difference)
        VibMix,         ///< dry/wet of the vibrato (not of the bypass blend)
        VibWowFluttBal, ///< Fast/Slow: 0 fast only, 0.5 both, 1 slow only
        VibDepthOffset, ///< scales the depth (hidden; owners trim it)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 10;

    DoubleVibrato(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DoubleVibrato() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'exfr' (no data): the fast rate takes its extended range from its next setting. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    using kxDSP::processFrame;

    /** One stereo frame in place through the fast LFO alone, both channels at one delay. */
    void processFrame(float& left, float& right) noexcept;

    /** One stereo frame in place through both LFOs, both channels at one delay. */
    void processFrameDual(float& left, float& right) noexcept;

    /** The delays (samples) of the last frame, left and right. */
    float lastLeftDelay() const noexcept { return lastLeft; }
    float lastRightDelay() const noexcept { return lastRight; }

    /** The rates (Hz) the two LFOs wander around. */
    float fastNominalRate() const noexcept { return fast.nominal; }
    float slowNominalRate() const noexcept { return slow.nominal; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** A value moving to its target in segments along an S-shaped path: each sample
        moves it by slope × a triangle weight of mean 1 over the segment. */
    struct WeightedSegment
    {
        float value = 0.0f;
        float slope = 0.0f;
        std::int32_t countdown = 1;
        std::int32_t length = 1;

        void start(float target, std::int32_t samples) noexcept;
        [[gnu::always_inline]] inline void step() noexcept;
    };

    // The per-sample steps, inlined into the sample loops (they are defined in the source).
    [[gnu::always_inline]] inline void glideRatesAndStereo(float fastTarget, float slowTarget) noexcept;
    [[gnu::always_inline]] inline void computeHalfDepths(float& fastHalfDepth, float& slowHalfDepth) const noexcept;
    [[gnu::always_inline]] inline float readLine(const float* line, float delay) const noexcept;
    void restAfterSilence(std::int64_t numSamples) noexcept;
    template <bool Dual>
    void processOneFrame(float& left, float& right) noexcept;

    std::unique_ptr<Compressor> compressor;

    ModulatedDelayLine<0, 2> lines; ///< left and right, L samples (one second), no guard
    std::int32_t writeIndex = 0;    ///< runs upward: the reads wrap on their own

    float maxDepth = 0.0f;      ///< M, samples
    float glide = 0.0f;         ///< per-sample step of rates, offsets and balance (about 20.8 ms)
    float crossHighPass = 0.0f; ///< 50 Hz one-pole of the Mult cross term

    WanderingLfo fast;
    WanderingLfo slow;
    float vary = 0.0f;

    WeightedSegment depth;
    float depthTarget = 0.0f;
    WeightedSegment drift; ///< the drifting depth gain, 1 at rest

    float stereoFast = 0.0f; ///< right phase offsets (cycles), gliding to stereoTarget
    float stereoSlow = 0.0f;
    float stereoTarget = 0.0f;
    float balance = 0.0f;
    float balanceTarget = 0.0f;

    BlockSmoothedValue mix;
    BlockSmoothedValue gainA; ///< plain vibrato share of the X-Mod crossfade
    BlockSmoothedValue gainB; ///< cross-term share
    BlockSmoothedValue blend; ///< 1: the dry input alone

    float highPassLeft = 0.0f;
    float highPassRight = 0.0f;
    float lastLeft = 1.0f;
    float lastRight = 1.0f;
    bool diffMode = false;
    bool extendedRate = false;
};

} // namespace Fenn::Q7M
