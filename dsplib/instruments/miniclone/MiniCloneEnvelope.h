#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/** What an instrument keeps for one of its voices' envelopes: times in seconds, the
    sustain level and the curve constants of the three moving stages. */
struct MiniCloneEnvelopeSettings
{
    float attack = 0.0f;       ///< seconds
    float sustain = 1.0f;      ///< level 0..1
    float decay = 0.0f;        ///< seconds
    float release = 0.0f;      ///< seconds
    float attackCurve = 0.95f; ///< curve constants (see MiniCloneEnvelope::curveFor)
    float decayCurve = 0.95f;
    float releaseCurve = 0.95f;
};

/**
    The four-stage envelope of a MiniClone voice (attack, decay, sustain, release),
    rendered block-wise into a buffer. Each stage is one segment from the current level
    to a target: a segment of n samples writes n + 1 values, from its start level to
    exactly its target, along steps that shrink by the segment's curve factor after
    every sample (1 for a straight line, below 1 for the faster, analog-like approach).
    The sustain is one very long segment; after the release the envelope keeps closing
    64-sample segments towards 0 until one ends below 1e-4, which sets `finished`.

    A plain value type: no virtual operations, no allocation. Fields in their contract
    order. Threads: the voice's rendering thread; parameter changes reach it there.
*/
struct MiniCloneEnvelope
{
    enum Stage : std::int32_t
    {
        Attack = 0,
        Decay = 1,
        Sustain = 2,
        Release = 3,
    };

    /** Samples of the segments that follow a finished release. */
    static constexpr std::int64_t closingSamples = 64;
    /** Samples of the sustain segment: longer than any note. */
    static constexpr std::int64_t sustainSamples = 1000000000;
    /** A release ending below this level has finished. */
    static constexpr float finishedLevel = 1e-4f;
    /** Curve factor of fastRelease. */
    static constexpr float fastReleaseCurve = 0.995f;
    /** The curve constant of re-aimed stages. */
    static constexpr float defaultCurve = 0.95f;

    float level = 0.0f;         ///< the last value written
    float target = 0.0f;        ///< where the current segment ends
    float increment = 0.0f;     ///< the current step, shrinking by curve
    float curve = 1.0f;         ///< factor applied to increment after each sample
    std::int64_t remaining = 0; ///< samples left; the segment ends when it falls below 0
    std::int32_t stage = Attack;
    std::int64_t stageLength[4] = {}; ///< by stage: attack, decay, (none), release
    float sustain = 1.0f;
    float attackCurve = 1.0f;
    float decayCurve = 1.0f;
    float releaseCurve = 1.0f;
    bool gate = false;     ///< from configure or restartAttack until release or fastRelease
    bool finished = false; ///< the release has ended below finishedLevel

    /**
        The curve factor of a segment of n samples for a curve constant c: c up to 100
        samples, else 1 - (100 / n)(1 - c), so that long stages bend as much overall as
        a 100-sample one.
    */
    static float curveFor(std::int64_t n, float c) noexcept;

    /** Stage lengths (truncated seconds x rate), sustain and curves from the settings; then
        the attack starts from level 0. */
    void configure(const MiniCloneEnvelopeSettings& settings, float sampleRate) noexcept;
    /** The attack again from level 0 with the stored lengths and curves. */
    void restartAttack() noexcept;
    /** A new length for a stage; the running stage is re-aimed over what is left of it. */
    void setStageLength(std::int32_t which, std::int64_t samples) noexcept;
    /** A new sustain level; a running decay or sustain moves towards it. */
    void setSustainLevel(float newLevel) noexcept;
    /** A segment from the current level to newTarget over samples (0: a jump). */
    void setSegment(float newTarget, std::int64_t samples, float newCurve) noexcept;
    /** The key went up: the release from the current level. */
    void release() noexcept;
    /** A release over samples with a steep curve, for a voice that must make way. */
    void fastRelease(std::int64_t samples) noexcept;
    /** The segment has run out: the next one by stage. */
    void nextStage() noexcept;
    /** Writes n values; zeros after the envelope has finished. */
    void render(float* out, std::int64_t n) noexcept;
};

} // namespace Fenn::Q7M
