#pragma once

#include <cmath>
#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A noise gate with a linear attack, hold, an exponential release, a depth floor and
    6 dB of hysteresis (it opens at the threshold and closes 6 dB below it), plus an
    optional denoise filter: a first-order low-pass whose cutoff follows how much high
    frequency content six band detectors hear, so that hiss is filtered away while the
    signal is dull and the highs open again when it is bright.

    Threads: as every library effect; the meters may be read while process runs.
*/
class NoiseGate : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Thresh = 0,          ///< -120..0 dB: opens above it, closes 6 dB below it
        Attack,              ///< 0.01 ms .. 1 s, a linear rise from the floor to full level
        Hold,                ///< 0..1000 ms open after the level falls
        Release,             ///< 1 ms .. 3 s for every 20 dB of fall
        Depth,               ///< 0 dB (no gating) .. -120 dB: the floor of the gain
        DenoiseFilter,       ///< the adaptive hiss filter on or off
        DenoiseFilterThresh, ///< -120..0 dB: the band level that counts as bright
        NumParameters
    };

    /** Detector bands of the denoise filter, brightest first. */
    static constexpr int numBands = 6;

    NoiseGate(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, designs the detectors for the rate, clears every state
        and opens the gate (gain 1). */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** One float each: 'imtl', 'imtr', 'omtl', 'omtr' peaks (halved on read) and 'gmet'
        the gain (moves halfway back on read). */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** Frames of hold left: -1 once the gate is closing. */
    std::int32_t holdCount() const noexcept { return holdCounter; }

    /** The denoise filter's smoothed cutoff in Hz (22000 while it is open). */
    float denoiseCutoff() const noexcept { return smoothedCutoff; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** A high-pass band detector: its biquad and its level follower. */
    struct BandDetector
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;
        float attack = 0.0f;  ///< follower multiplier while the level rises
        float release = 0.0f; ///< follower multiplier while it falls
        float envelope = 0.0f;

        /** One sample; answers the follower's level. */
        float follow(float x) noexcept
        {
            const float w = x - a1 * z1 - a2 * z2;
            const float y = b0 * w + b1 * z1 + b2 * z2;
            z2 = z1;
            z1 = w;
            // The tiny constant keeps a follower that hears silence out of subnormal numbers.
            const float m = std::abs(y) + 1e-18f;
            envelope = m + (envelope - m) * (m > envelope ? attack : release);
            return envelope;
        }
    };

    void designDetectors() noexcept;
    void clearDenoise() noexcept;
    /** The denoise cutoff for one frame's mid signal; moves the smoothed cutoff. */
    void followBrightness(float mid) noexcept;
    /** The gate open, the denoise filter open at its base threshold, the meters empty. */
    void restart() noexcept;

    float openThreshold = 0.0f;
    float closeThreshold = 0.0f;
    float comparedThreshold = 0.0f;
    float floorGain = 0.0f;
    float attackIncrement = 1.0f;
    float releaseMultiplier = 0.0f;
    std::int32_t holdLength = 0;
    std::int32_t holdCounter = 0; ///< counts down while closing; stops at -1
    float gain = 1.0f;            ///< f

    BandDetector detectors[numBands];
    float lowpassLeft = 0.0f; ///< the output low-pass's previous u per channel
    float lowpassRight = 0.0f;
    float lowpassCutoff = -1.0f; ///< the smoothed cutoff the coefficients below are for
    float lowpassF = 0.0f;
    float lowpassG = 0.0f;
    bool denoiseRequested = false;
    bool denoiseApplied = false;
    float detectionThreshold = 0.0f;
    float detectionBase = 0.0f;
    float cutoffTarget = 22000.0f;
    float smoothedCutoff = 22000.0f;
    float cutoffCoefficient = 0.0f;
    float risingCoefficient = 0.0f;
    float fallingCoefficient = 0.0f;

    StereoPeaks peaks;
    GainHold meter;
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
