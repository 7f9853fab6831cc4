#pragma once

#include <cstdint>

namespace Fenn::Q7M::FM6 {

/**
    A sample-counted six-stage envelope: delay, attack, decay 1, decay 2, sustain
    and release, each timed stage a straight or bent segment of a whole number of
    steps towards a fixed target.

    The envelope has no clock: its owner calls tick() once per step and the
    envelope moves to the next stage itself when a segment has run out. The
    configuration fields may be written by the owner at any time and take effect
    the next time a stage is entered; the running fields are written only by the
    operations below. Besides the FM voice, the host's extended envelope module
    drives this structure directly, so its fields and their order are a contract.
*/
struct SegmentEnvelope
{
    /** Stage numbers, as stored in `stage`. */
    static constexpr std::int32_t DelayStage = 0;
    static constexpr std::int32_t AttackStage = 1;
    static constexpr std::int32_t Decay1Stage = 2;
    static constexpr std::int32_t Decay2Stage = 3;
    static constexpr std::int32_t SustainStage = 4;
    static constexpr std::int32_t ReleaseStage = 5;

    /** Modes, the items of the menu "DADSR|LOOP|ONE-SHOT". */
    static constexpr std::int32_t DADSR = 0;
    static constexpr std::int32_t Loop = 1;
    static constexpr std::int32_t OneShot = 2;

    /** Steps of the straight tail that keeps an ended release at 0. */
    static constexpr std::int64_t idleTailLength = 64;

    float level = 0.0f;         ///< current output value
    float target = 0.0f;        ///< value the running segment ends on
    float increment = 0.0f;     ///< distance per step, multiplied by curve after every step
    float curve = 1.0f;         ///< per-step multiplier of increment for the running segment
    std::int64_t remaining = 0; ///< steps left in the running segment; negative once it has ended
    std::int32_t stage = DelayStage;

    std::int64_t delayLength = 0;
    std::int64_t attackLength = 0;
    std::int64_t decay1Length = 0;
    std::int64_t decay2Length = 0;
    std::int64_t releaseLength = 0;
    float sustainLevel = 0.0f; ///< target of decay 2 and the held value
    float decay1Level = 0.0f;  ///< target of decay 1 (the break point)
    float attackCurve = 1.0f;
    float decay1Curve = 1.0f;
    float decay2Curve = 1.0f;
    float releaseCurve = 1.0f;
    std::int32_t mode = DADSR;
    bool gate = false; ///< true from start() until release() or releaseOver()

    /** Begins a segment of `length` steps towards `target`; length 0 jumps there at once. */
    void enterSegment(std::int64_t length, float segmentTarget, float segmentCurve) noexcept;

    /**
        Idle, as a fresh envelope: level 0 and the release over, the gate closed. The
        configuration fields stay as they are.
    */
    void idle() noexcept;

    /** Note-on: restarts from level 0 at the delay (or the attack when there is no delay). */
    void start() noexcept;

    /** As start() but leaves the gate alone; the LOOP mode's restart. */
    void restart() noexcept;

    /** Moves to the following stage; called by tick() when a segment has run out. */
    void nextStage() noexcept;

    /** Note-off: releases from the current level, except in ONE-SHOT, which runs on. */
    void release() noexcept;

    /** A forced straight fade to 0 over n steps, in every mode (a stolen voice). */
    void releaseOver(std::int32_t n) noexcept;

    /** One step; returns the new level. Does nothing while sustaining. */
    float tick() noexcept;

    /**
        The curve value of a segment of `length` steps for a shape control in 0..1
        (0 straight, 1 most bent). Above 100 steps the bend is compressed so that a
        shape looks alike whatever the segment's length.
    */
    static float curveFor(std::int64_t length, float shape) noexcept;
};

} // namespace Fenn::Q7M::FM6
