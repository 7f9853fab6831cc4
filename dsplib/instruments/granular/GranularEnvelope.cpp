/*
 * Computes an envelope as a chain of linear ramps and lays the curves over the ramp value
 * afterwards. step() asks nextStage() for a new ramp once the present one has run out, derives
 * value from the steps left and shapes it in output(). Up to the release each output is kept in
 * heldOutput, and the release falls from that level. apply() may come between steps, but a note
 * has to begin with start().
 */
#include "dsplib/instruments/granular/GranularEnvelope.h"

#include <algorithm>

namespace Fenn::Q7M::Granular {

namespace {

/** Steps a sustain hold or the closing ramp lasts. */
constexpr std::int64_t sustainHoldSteps = 128;
constexpr std::int64_t closingSteps = 64;

std::int64_t stepsOf(float seconds, float scale, float rate) noexcept
{
    return static_cast<std::int64_t>(seconds * scale * rate);
}

} // namespace

void GranularEnvelope::apply(const EnvelopeSettings& s, float rate) noexcept
{
    const std::int64_t lengths[4] = {stepsOf(s.delay, s.timeScale, rate), stepsOf(s.attack, s.timeScale, rate),
                                     stepsOf(s.decay, s.timeScale, rate), stepsOf(s.release, s.timeScale, rate)};
    std::int64_t* const fields[4] = {&delaySteps, &attackSteps, &decaySteps, &releaseSteps};
    const std::int32_t stages[4] = {Delay, Attack, Decay, Release};
    for (int i = 0; i < 4; ++i)
    {
        if (lengths[i] == *fields[i])
            continue;
        // A running segment takes up the difference in length: with 60 of 100 steps left, a new
        // length of 150 leaves 110, while one of 20 gives -20, held to 1 so that the division
        // stays valid. The slope is taken afresh from the present value, so the segment value does
        // not jump.
        if (tracksSettings && stage == stages[i] && remaining >= 0)
        {
            remaining = std::max<std::int64_t>(1, remaining + lengths[i] - *fields[i]);
            stepSize = (targetValue - value) / static_cast<float>(remaining);
        }
        *fields[i] = lengths[i];
    }
    sustainLevel = s.sustain;
    attackCurve = s.attackCurve;
    decayCurve = s.decayCurve;
    releaseCurve = fastReleasing ? 1.0f : s.releaseCurve;
    mode = s.mode;
}

// The count runs down to 0 inclusive, so a ramp of N steps takes N + 1 calls of step(): 0 to 1 in
// 4 steps gives 0, 0.25, 0.5, 0.75, 1. With 0 steps the single call lands on the target.
void GranularEnvelope::ramp(float from, float to, std::int64_t steps) noexcept
{
    value = from;
    targetValue = to;
    remaining = steps;
    stepSize = steps > 0 ? (to - from) / static_cast<float>(steps) : 0.0f;
}

void GranularEnvelope::startAttack() noexcept
{
    stage = Attack;
    tracksSettings = true;
    ramp(0.0f, 1.0f, attackSteps);
}

void GranularEnvelope::restart() noexcept
{
    if (delaySteps > 0)
    {
        stage = Delay;
        tracksSettings = true;
        ramp(0.0f, 0.0f, delaySteps);
    }
    else
    {
        startAttack();
    }
}

void GranularEnvelope::start(const EnvelopeSettings& s, float rate) noexcept
{
    // Cleared before apply(), which would otherwise stretch the segment left over from the
    // previous note.
    tracksSettings = false;
    fastReleasing = false;
    apply(s, rate);
    gate = true;
    finished = false;
    heldOutput = 0.0f;
    value = targetValue = 0.0f;
    restart();
}

void GranularEnvelope::nextStage() noexcept
{
    switch (stage)
    {
    case Delay: startAttack(); return;
    case Attack:
        stage = Decay;
        ramp(1.0f, 0.0f, decaySteps);
        return;
    case Decay:
        if (mode == Adsr)
        {
            stage = Sustain;
            tracksSettings = false;
            ramp(sustainLevel, sustainLevel, sustainHoldSteps);
        }
        else
        {
            // The decay ended at value 0, where the output equals sustainLevel; heldOutput carries
            // that level, so the release can run from 1 without a jump.
            stage = Release;
            ramp(1.0f, 0.0f, releaseSteps);
        }
        return;
    // The hold repeats in short ramps, so a changed sustain level is reached smoothly over the
    // next one.
    case Sustain: ramp(value, sustainLevel, sustainHoldSteps); return;
    default:
        if (mode == Loop && gate)
        {
            restart();
            return;
        }
        if (value < 0.0001f)
            finished = true;
        tracksSettings = false;
        ramp(value, 0.0f, closingSteps);
        return;
    }
}

float GranularEnvelope::output() const noexcept
{
    switch (stage)
    {
    case Delay: return 0.0f;
    case Attack: return curve(curve(value, attackCurve), attackCurve);
    case Decay: return sustainLevel + (1.0f - sustainLevel) * curve(curve(value, decayCurve), decayCurve);
    case Sustain: return value;
    default: return curve(curve(value, releaseCurve), releaseCurve) * heldOutput;
    }
}

float GranularEnvelope::step() noexcept
{
    if (remaining < 0)
        nextStage();
    value = targetValue - static_cast<float>(remaining) * stepSize;
    --remaining;
    const float out = output();
    if (stage != Release)
        heldOutput = out;
    return out;
}

void GranularEnvelope::render(float* out, std::int64_t n) noexcept
{
    std::int64_t i = 0;
    for (; i < n && !finished; ++i)
        out[i] = step();
    std::fill(out + i, out + n, 0.0f);
}

void GranularEnvelope::noteOff() noexcept
{
    if (mode == OneShot || finished)
        return;
    gate = false;
    stage = Release;
    tracksSettings = true;
    if (releaseSteps > 0)
    {
        ramp(1.0f, 0.0f, releaseSteps);
    }
    else
    {
        // A zero-length release is at 0 at once and ends on the next step.
        ramp(0.0f, 0.0f, 0);
        remaining = -1;
    }
}

void GranularEnvelope::fastRelease(std::int64_t steps) noexcept
{
    if (finished)
        return;
    // With the gate off, a looping envelope ends after this release instead of restarting.
    gate = false;
    stage = Release;
    tracksSettings = false;
    fastReleasing = true;
    releaseCurve = 1.0f;
    ramp(value, 0.0f, steps);
}

} // namespace Fenn::Q7M::Granular
