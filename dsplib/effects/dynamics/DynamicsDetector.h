#pragma once

namespace Fenn::Q7M {

/**
    The level detector of the dynamics effects (Dyn3Compressor, Expander, DeEsserPro):
    the attack and release coefficients of a one-pole follower and the two ways the
    family follows a level with them. Each effect keeps its own envelope(s), times and
    offsets; the follower steps are inline, so the per-sample path costs what the
    written-out arithmetic did.
*/
struct DynamicsDetector
{
    float attack = 1.0f;  ///< share of a rise followed per sample
    float release = 1.0f; ///< share of a fall followed per sample

    /** A broken sample (NaN, infinity) read as `quiet`: it would leave an envelope
        broken for good. */
    static float guarded(float level, float quiet) noexcept { return level < 1e30f ? level : quiet; }

    /** Towards the level: with the attack while it is above the envelope, else with the release. */
    void follow(float& envelope, float level) const noexcept
    {
        envelope += (level - envelope) * (level > envelope ? attack : release);
    }

    /** A peak follower: up towards a level at or above the envelope, else down towards zero. */
    void followPeak(float& envelope, float level) const noexcept
    {
        if (level >= envelope)
            envelope += (level - envelope) * attack;
        else
            envelope -= release * envelope;
    }
};

} // namespace Fenn::Q7M
