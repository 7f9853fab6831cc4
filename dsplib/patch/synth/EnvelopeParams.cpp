/*
 * Stores the envelope settings that running notes read, converting knob values of 0 to 1 into the
 * form the stage arithmetic needs. setParameter writes a setting and moves changeCounter, which
 * Envelope::refresh compares to notice an edit. timeToTicks works the other way round: an envelope
 * calls it while setting up a stage to get that stage's length.
 */
#include "dsplib/patch/synth/EnvelopeParams.h"

#include <algorithm>
#include <cmath>

#include "dsplib/patch/synth/Q7EnvelopeTime.h"

namespace Fenn::Q7M {

EnvelopeParams::EnvelopeParams() noexcept
{
    stages[AttackStage] = {0.0f, 0.0f, 0.5f, 1.0f};
    stages[HoldStage] = {0.0f, 0.0f, 0.0f, 1.0f};
    stages[DecayStage] = {0.5f, 0.0f, 0.0f, 0.5f};
    stages[SustainStage] = {0.0f, 0.0f, 0.0f, -1.0f};
    stages[ReleaseStage] = {0.1f, 0.0f, 0.0f, 0.0f};
    stages[FastReleaseStage] = {0.05f, 0.0f, 0.0f, 0.0f};
    // Keeps the floor in step with the exponent, as VelSens does on later changes.
    velocityFloor = std::exp(velocityExponent);
}

float EnvelopeParams::timeToTicks(float x) noexcept
{
    if (minimumTime > 0.0f && x < minimumTime)
        x = minimumTime;
    // The minimum serves one conversion and is then gone.
    minimumTime = 0.0f;
    x = std::min(x, 1.0f);
    // The quadratic half of the curve gives a negative time the ticks of its magnitude.
    return controlRate * Q7EnvelopeTime::seconds(x, maxStageSeconds);
}

float EnvelopeParams::setParameter(std::int32_t index, float x) noexcept
{
    ++changeCounter;
    // Knob 0, 0.5 and 1 give 1, 0 and -1. Envelope multiplies the amount by velocity - 1, so knob
    // 0.75 at velocity 0.5 adds 0.25 to a stage's time.
    const float bipolar = 1.0f - 2.0f * x;
    switch (index)
    {
    case InitLevel: return initLevel = x * x;
    case Attack: return stages[AttackStage].time = x;
    case Hold: return stages[HoldStage].time = x;
    case Decay: return stages[DecayStage].time = x;
    case Release: return stages[ReleaseStage].time = x;
    case AttackVel: return stages[AttackStage].velocityAmount = bipolar;
    case HoldVel: return stages[HoldStage].velocityAmount = bipolar;
    case DecayVel: return stages[DecayStage].velocityAmount = bipolar;
    case SustainVel: return sustainVelocityAmount = bipolar;
    case ReleaseKey: return releaseKeyTracking = bipolar;
    case EnvKeytrack: return keyTracking = bipolar;
    case ReleaseVel: return stages[ReleaseStage].velocityAmount = (0.5f - x) * 2.0f;
    case AttackCurve: return stages[AttackStage].curve = x;
    case HoldCurve: return stages[HoldStage].curve = x;
    case DecayCurve: return stages[DecayStage].curve = x;
    case ReleaseCurve: return stages[ReleaseStage].curve = x;
    case AttackLevel: return stages[AttackStage].level = x * x;
    case HoldLevel: return stages[HoldStage].level = x * x;
    // Kept unsquared because levelTarget adds the velocity part before squaring.
    case SustainLevel: return sustainLevel = x;
    case VelSens:
        // Knob 0 gives a floor of 1, so velocity has no effect; 0.5 gives about -2.76 and a floor
        // near 0.063.
        velocityExponent = -11.0524f * x * x;
        velocityFloor = std::exp(velocityExponent);
        return velocityExponent;
    case VelCurve:
    {
        // Splits the knob into curves 0 to 5: 0.5 gives 2.95, cut to 2.
        const float scaled = x * 5.9f;
        velocityCurve = scaled >= 0.0f ? static_cast<std::int32_t>(std::min(scaled, 5.0f)) : 0;
    }
        return static_cast<float>(velocityCurve);
    case Sync: sync = x >= 0.5f; return sync ? 1.0f : 0.0f;
    case FastRelease: return stages[FastReleaseStage].time = x * 0.5f;
    case SustainSlope:
    {
        StageRecord& slope = stages[SustainStage];
        if (x > 0.49f && x < 0.51f)
        {
            // enterStage reads the negative level as no slope and holds the sustain steady.
            slope = {0.0f, 0.0f, 0.0f, -1.0f};
        }
        else
        {
            // The slope runs as long as the knob is far from the centre, with the decay's
            // velocity response and curve, towards silence (below) or full level (above).
            slope.time = 2.0f * std::min(x, 1.0f - x);
            // These are copies: a later decay edit reaches the slope when this knob is set again,
            // which also replaces a curve set by SustainSlopeCurve.
            slope.velocityAmount = stages[DecayStage].velocityAmount;
            slope.curve = stages[DecayStage].curve;
            slope.level = x > 0.5f ? 1.0f : 0.0f;
        }
        return slope.time;
    }
    case SustainSlopeCurve: return stages[SustainStage].curve = x;
    // Envelope::start copies this value, so a running note keeps its delay.
    case Delay: return delayTicks = Q7EnvelopeTime::seconds(x, maxDelaySeconds) * controlRate;
    default: return x;
    }
}

} // namespace Fenn::Q7M
