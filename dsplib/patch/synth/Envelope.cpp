/*
 * Turns a shared parameter block into one note's level, stage by stage. start stores the block and
 * the velocity and enters the attack; tick steps x and calls enterStage when x falls below 0, and
 * the next stage then starts from the target just reached. The release stages start from the
 * current output instead, so a note can be let go mid-stage. refresh compares change counters to
 * pick up edits while a note runs.
 */
#include "dsplib/patch/synth/Envelope.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Fenn::Q7M {

// Inverse falls from 1 at velocity 0 to the floor at velocity 1; the other curves rise from the
// floor to 1. With floor 0.2 and velocity 0.5, Linear gives 0.6, Squared 0.4 and Inverse 0.8.
float Envelope::computeVelocityScale(float v) const noexcept
{
    const float floor = params->velocityFloor;
    switch (params->velocityCurve)
    {
    case EnvelopeParams::Inverse: return v * v * floor + 1.0f - v * v;
    case EnvelopeParams::Linear: return (1.0f - v) * floor + v;
    case EnvelopeParams::Squared: return (1.0f - v * v) * floor + v * v;
    case EnvelopeParams::Cubed: return (1.0f - v * v * v) * floor + v * v * v;
    case EnvelopeParams::Decibels: return std::exp((1.0f - v) * params->velocityExponent);
    case EnvelopeParams::Normal:
    default:
    {
        const float c = (v * v + v) * 0.5f;
        return (1.0f - c) * floor + c;
    }
    }
}

float Envelope::start(EnvelopeParams* block, float velocity, float keyInput) noexcept
{
    assert(block != nullptr);
    params = block;
    seenCounter = block->changeCounter;
    velocityMinusOne = velocity - 1.0f;
    velocityScale = computeVelocityScale(velocity);
    delayLength = block->delayTicks;
    delayCounter = 0.0f;
    timeScale = std::exp(block->keyTracking * keyInput);
    key = keyInput;
    releasedFlag = 0;
    gate = 1.0f;
    // The attack takes its starting level from target, so this must be set before enterStage.
    target = velocityScale * block->initLevel;
    enterStage(EnvelopeParams::AttackStage);
    return output();
}

float Envelope::stageTicks(std::int32_t record, std::int32_t offset) noexcept
{
    const EnvelopeParams::StageRecord& r = params->stages[record];
    const float t = r.time + r.velocityAmount * velocityMinusOne + stageOffsets[offset];
    float ticks = timeScale * params->timeToTicks(t);
    if (params->sync)
        ticks *= params->tempoFactor;
    return ticks;
}

float Envelope::levelTarget(std::int32_t s) const noexcept
{
    if (s != EnvelopeParams::DecayStage)
        return params->stages[s].level * velocityScale;
    // Squared after the velocity part is added: sustain 0.5, amount 0.4 and velocity 0.5 give 0.3,
    // then 0.09. Attack and hold levels are already squared by setParameter.
    float level = params->sustainLevel + params->sustainVelocityAmount * velocityMinusOne;
    if (level > 1.0f)
        level = 1.0f;
    else if (level < 0.0f)
        level = 0.0f;
    else
        level *= level;
    return level * velocityScale;
}

void Envelope::setStep(float ticks, float curve) noexcept
{
    float a = (0.5f - curve) * 2.0f;
    // At the middle setting the curved formula would be 0 / 0, so a straight line is used there:
    // 100 ticks give steps of -0.01.
    if (std::fabs(a) <= 0.05f)
    {
        multiplier = 1.0f;
        increment = -1.0f / ticks;
        return;
    }
    // x m^n + i (m^n - 1) / (m - 1) reaches 0 after `ticks` steps: e^a is the curve's
    // ratio over the stage, ln 10000 at the most bowed setting.
    a *= -9.2103405f;
    multiplier = std::exp(a / ticks);
    increment = (multiplier - 1.0f) / (std::exp(-a) - 1.0f);
}

void Envelope::enterStage(std::int32_t s) noexcept
{
    if (params == nullptr)
        s = EnvelopeParams::FinishedStage;
    stage = s;
    switch (s)
    {
    case EnvelopeParams::AttackStage:
    case EnvelopeParams::HoldStage:
    case EnvelopeParams::DecayStage:
    {
        float level = target;
        if (s == EnvelopeParams::HoldStage)
        {
            const EnvelopeParams::StageRecord& hold = params->stages[s];
            // Tested on the raw time, because timeToTicks gives a negative time a positive length.
            // target still holds the attack's level, from which the decay then starts.
            if (hold.time + hold.velocityAmount * velocityMinusOne + stageOffsets[s] <= 0.0f)
            {
                enterStage(EnvelopeParams::DecayStage);
                return;
            }
        }
        target = levelTarget(s);
        float ticks = stageTicks(s, s);
        if (ticks < 1.0f)
        {
            // Shorter than a tick: an attack jumps most of the way at once.
            if (s == EnvelopeParams::AttackStage)
                level += (target - level) * (1.0f - ticks) * (1.0f - ticks);
            // With exactly 1 a straight line would stop at 0, and tick moves on below 0; 0.999
            // ends the stage on the next step.
            ticks = 0.999f;
        }
        span = level - target;
        x = 1.0f;
        setStep(ticks, params->stages[s].curve);
        return;
    }
    case EnvelopeParams::SustainStage:
    {
        const float held = target;
        const float slopeTarget = params->stages[s].level;
        // A one-shot, or a silent sustain without a slope, goes on to the release at once.
        if (!releasedFlag && (held > 0.0f || slopeTarget >= 0.0f))
        {
            x = 1.0f;
            if (slopeTarget < 0.0f)
            {
                span = 0.0f;
                multiplier = 1.0f;
                increment = 0.0f;
                return;
            }
            // tick pins x at 0 in this stage, so the slope's end level is held until the release.
            target = slopeTarget;
            span = held - slopeTarget;
            setStep(std::max(stageTicks(s, EnvelopeParams::DecayStage), 1.0f), params->stages[s].curve);
            return;
        }
        enterStage(EnvelopeParams::ReleaseStage);
        return;
    }
    case EnvelopeParams::ReleaseStage:
    case EnvelopeParams::FastReleaseStage:
    {
        gate = 0.0f;
        // A stage that ran out leaves x slightly below 0, which would carry the level past its
        // target.
        x = std::max(x, 0.0f);
        const float level = target + x * span;
        if (level > 0.0f)
        {
            target = 0.0f;
            span = level;
            x = 1.0f;
            // Key scaling changes to the release's own amount, and must do so before stageTicks
            // reads timeScale.
            timeScale = std::exp(key * params->releaseKeyTracking);
            setStep(std::max(stageTicks(s, s), 1.0f), params->stages[s].curve);
            return;
        }
        enterStage(EnvelopeParams::FinishedStage);
        return;
    }
    default:
        stage = EnvelopeParams::FinishedStage;
        target = 0.0f;
        span = 0.0f;
        x = 1.0f;
        multiplier = 1.0f;
        increment = 0.0f;
        return;
    }
}

void Envelope::release(bool fast) noexcept
{
    if (releasedFlag && !fast)
        return;
    stageOffsets[EnvelopeParams::FastReleaseStage] = 0.0f;
    enterStage(fast ? EnvelopeParams::FastReleaseStage : EnvelopeParams::ReleaseStage);
}

void Envelope::refresh(bool force) noexcept
{
    if (params == nullptr)
        return;
    if (force)
        --seenCounter;
    if (params->changeCounter == seenCounter)
        return;
    seenCounter = params->changeCounter;
    switch (stage)
    {
    case EnvelopeParams::HoldStage:
    case EnvelopeParams::DecayStage:
    {
        const float newTarget = levelTarget(stage);
        if (newTarget != target)
        {
            // The level stays where it is and heads for the new target from there.
            const float level = output();
            target = newTarget;
            span = level - newTarget;
            x = 1.0f;
        }
        setStep(std::max(stageTicks(stage, stage), 1.0f), params->stages[stage].curve);
        return;
    }
    // target and x stay, so a new time or curve shapes the rest of the path; a new attack level
    // waits for the next note.
    case EnvelopeParams::AttackStage:
    case EnvelopeParams::ReleaseStage:
        setStep(std::max(stageTicks(stage, stage), 1.0f), params->stages[stage].curve);
        return;
    default: return;
    }
}

} // namespace Fenn::Q7M
