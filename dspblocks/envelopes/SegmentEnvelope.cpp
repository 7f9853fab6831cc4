/*
 * Steps a level through delay, attack, two decays, sustain and release, one value per tick.
 * enterSegment aims a run from the present level at a target, tick counts it down, and nextStage
 * picks what follows once the count is below zero. The mode decides what comes after the second
 * decay, and Loop starts over after the release while the gate is open.
 */
#include "dspblocks/envelopes/SegmentEnvelope.h"

namespace Fenn::Q7M::FM6 {

void SegmentEnvelope::enterSegment(std::int64_t length, float segmentTarget, float segmentCurve) noexcept
{
    target = segmentTarget;
    curve = segmentCurve;
    if (length != 0)
    {
        increment = (target - level) / static_cast<float>(length);
    }
    else
    {
        // A segment of no length skips the division and still lasts one tick, at its target.
        level = target;
        increment = 0.0f;
    }
    remaining = length;
}

void SegmentEnvelope::idle() noexcept
{
    level = 0.0f;
    target = 0.0f;
    increment = 0.0f;
    curve = 1.0f;
    // Below zero, so the next tick calls nextStage, which with the gate shut settles into the idle
    // tail.
    remaining = -1;
    stage = ReleaseStage;
    gate = false;
}

void SegmentEnvelope::start() noexcept
{
    gate = true;
    restart();
}

void SegmentEnvelope::restart() noexcept
{
    // A retriggered envelope restarts from 0 whatever it was doing.
    level = 0.0f;
    target = 0.0f;
    increment = 0.0f;
    remaining = 0;
    if (delayLength != 0)
    {
        stage = DelayStage;
        enterSegment(delayLength, 0.0f, 1.0f);
    }
    else
    {
        stage = AttackStage;
        enterSegment(attackLength, 1.0f, attackCurve);
    }
}

void SegmentEnvelope::nextStage() noexcept
{
    switch (stage)
    {
    case DelayStage:
        stage = AttackStage;
        enterSegment(attackLength, 1.0f, attackCurve);
        break;
    case AttackStage:
        stage = Decay1Stage;
        enterSegment(decay1Length, decay1Level, decay1Curve);
        break;
    case Decay1Stage:
        stage = Decay2Stage;
        enterSegment(decay2Length, sustainLevel, decay2Curve);
        break;
    case Decay2Stage:
        if (mode == DADSR)
        {
            // No segment is entered: the level holds where the second decay ended.
            stage = SustainStage;
            target = sustainLevel;
        }
        else
        {
            stage = ReleaseStage;
            enterSegment(releaseLength, 0.0f, releaseCurve);
        }
        break;
    case SustainStage: break;
    default:
        if (mode == Loop && gate)
        {
            restart();
        }
        else
        {
            // After its release the envelope idles at 0 in a short straight tail
            // that it re-enters each time it runs out.
            stage = ReleaseStage;
            target = 0.0f;
            increment = (0.0f - level) / static_cast<float>(idleTailLength);
            remaining = idleTailLength;
            curve = 1.0f;
        }
        break;
    }
}

void SegmentEnvelope::release() noexcept
{
    // A OneShot plays on through its remaining stages; only its gate drops.
    if (mode != OneShot)
    {
        stage = ReleaseStage;
        enterSegment(releaseLength, 0.0f, releaseCurve);
    }
    gate = false;
}

void SegmentEnvelope::releaseOver(std::int32_t n) noexcept
{
    // Unlike release, this cuts a OneShot short too.
    stage = ReleaseStage;
    target = 0.0f;
    curve = 1.0f;
    if (n != 0)
    {
        increment = (0.0f - level) / static_cast<float>(n);
    }
    else
    {
        level = 0.0f;
        increment = 0.0f;
    }
    remaining = n;
    gate = false;
}

float SegmentEnvelope::tick() noexcept
{
    if (stage == SustainStage)
        return level;

    std::int64_t r = remaining;
    if (r < 0)
    {
        nextStage();
        // Entering sustain leaves remaining below zero, so the formula below must not run.
        if (stage == SustainStage)
            return level;
        r = remaining;
    }
    // At r = 0 the level lands on the target whatever the curve. From 0 to 1 over length 4, a
    // curve of 1 gives 0, 0.25, 0.5, 0.75, 1: length + 1 ticks. A curve of 0.75 shrinks the
    // increment, so the second value is already 0.4375.
    level = target - static_cast<float>(r) * increment;
    increment *= curve;
    remaining = r - 1;
    return level;
}

float SegmentEnvelope::curveFor(std::int64_t length, float shape) noexcept
{
    const float s = shape < 0.0f ? 0.0f : (shape > 1.0f ? 1.0f : shape);
    const float c = 1.0f - 0.25f * s;
    // The curve multiplies the increment once per tick, so longer segments need one nearer 1:
    // shape 1 gives 0.75 up to length 100 and 0.975 at 1000.
    if (length < 101)
        return c;
    return 1.0f - (100.0f / static_cast<float>(length)) * (1.0f - c);
}

} // namespace Fenn::Q7M::FM6
