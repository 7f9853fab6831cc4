/*
 * Produces an envelope as a chain of segments, one value per sample. enter() loads a segment as
 * start, delta, remaining samples and position increment; next() and render() count remaining down
 * and turn the position into a value, and endSegment() picks the follower from stage, mode and
 * gate. trigger(), release() and kill() break into that chain by entering a segment directly.
 * While done is set the output is 0 and the other state rests until trigger() clears it.
 */
#include "dsplib/instruments/obsynth/OBSynthEnvelope.h"

#include <algorithm>

namespace Fenn::Q7M {

namespace {
// Nominal only: endSegment() enters the sustain again when the count runs out, so a held note does
// not end here.
constexpr std::int64_t sustainLength = 1000000000;
} // namespace

// Both curves reach 1 at x = 1; for OBX d is then 4/3 and 1.125 * 4/3 * 2/3 = 1. A segment
// therefore lands on start + delta.
float OBSynthEnvelope::curve(std::int32_t m, float x) noexcept
{
    if (m == OBX)
    {
        const float d = x * (4.0f / 3.0f);
        return 1.125f * d * (2.0f - d);
    }
    return x * (2.0f - x);
}

std::int64_t OBSynthEnvelope::lengthOf(std::int32_t s) const noexcept
{
    return lengths[s];
}

void OBSynthEnvelope::setLengths(std::int64_t delay, std::int64_t attack, std::int64_t decay,
                                 std::int64_t release_) noexcept
{
    const std::int64_t fresh[5] = {std::max<std::int64_t>(delay, 0), std::max<std::int64_t>(attack, 1),
                                   std::max<std::int64_t>(decay, 1), sustainLength,
                                   std::max<std::int64_t>(release_, 1)};
    // The running segment keeps its position: its remainder stretches by the change and the
    // rest of the way is covered in it.
    if (!done && stage != Sustain && fresh[stage] != lengths[stage])
    {
        // With 40 of 100 samples left the position is 0.6. A new length of 200 leaves 140 samples,
        // and the increment becomes 0.4 / 140, so the value does not jump.
        const float position = 1.0f - static_cast<float>(remaining) * increment;
        remaining = std::max<std::int64_t>(1, remaining + fresh[stage] - lengths[stage]);
        increment = (1.0f - position) / static_cast<float>(remaining);
    }
    std::copy(fresh, fresh + 5, lengths);
}

void OBSynthEnvelope::setSustainLevel(float level) noexcept
{
    sustainLevel = level;
    if (done)
        return;
    // A decay starts from 1, so its delta is the level less 1.
    if (stage == Decay)
        delta = level - 1.0f;
    else if (stage == Sustain)
        start = value = level;
}

void OBSynthEnvelope::enter(std::int32_t s, float from, float to, std::int64_t length) noexcept
{
    stage = s;
    start = from;
    delta = to - from;
    remaining = std::max<std::int64_t>(length, 1);
    increment = 1.0f / static_cast<float>(remaining);
}

void OBSynthEnvelope::trigger() noexcept
{
    gateHeld = true;
    done = false;
    value = 0.0f;
    if (lengths[Delay] > 0)
        enter(Delay, 0.0f, 0.0f, lengths[Delay]);
    else
        enter(Attack, 0.0f, 1.0f, lengths[Attack]);
}

void OBSynthEnvelope::release() noexcept
{
    gateHeld = false;
    // gateHeld is cleared before this return, so a loop already in its release does not start
    // again.
    if (done || mode == OneShot)
        return;
    enter(Release, value, 0.0f, lengths[Release]);
}

void OBSynthEnvelope::kill(std::int64_t length) noexcept
{
    gateHeld = false;
    if (done)
        return;
    enter(Release, value, 0.0f, length);
}

void OBSynthEnvelope::endSegment() noexcept
{
    switch (stage)
    {
    case Delay: enter(Attack, 0.0f, 1.0f, lengths[Attack]); return;
    // setSustainLevel() relies on this start of 1.
    case Attack: enter(Decay, 1.0f, sustainLevel, lengths[Decay]); return;
    case Decay:
        if (mode == Hold)
            enter(Sustain, sustainLevel, sustainLevel, sustainLength);
        else
            enter(Release, value, 0.0f, lengths[Release]);
        return;
    case Sustain: enter(Sustain, sustainLevel, sustainLevel, sustainLength); return;
    default:
        // The release has run out: a loop starts over from 0 while the gate is held, otherwise the
        // envelope ends.
        if (mode == Loop && gateHeld)
        {
            value = 0.0f;
            if (lengths[Delay] > 0)
                enter(Delay, 0.0f, 0.0f, lengths[Delay]);
            else
                enter(Attack, 0.0f, 1.0f, lengths[Attack]);
            return;
        }
        done = true;
        value = 0.0f;
        return;
    }
}

float OBSynthEnvelope::next() noexcept
{
    if (done)
        return 0.0f;
    --remaining;
    // remaining is lowered first, so the last sample of a segment has x = 1 exactly.
    const float x = 1.0f - static_cast<float>(remaining) * increment;
    // A delay or sustain is flat; the others follow the model's curve.
    value = stage == Delay || stage == Sustain ? start : curve(model, x) * delta + start;
    // endSegment() may set value to 0, so the sample is kept before it runs.
    const float out = value;
    if (remaining <= 0)
        endSegment();
    return out;
}

void OBSynthEnvelope::render(float* out, std::int64_t n) noexcept
{
    // Segment by segment: what next() does, with the stage's questions asked once per run.
    std::int64_t i = 0;
    while (i < n)
    {
        if (done)
        {
            std::fill(out + i, out + n, 0.0f);
            return;
        }
        // A run stops at the segment's end or the buffer's; enter() keeps remaining at 1 or more,
        // so the loop advances.
        const std::int64_t run = std::min(n - i, remaining);
        if (stage == Delay || stage == Sustain)
        {
            value = start;
            std::fill(out + i, out + i + run, start);
            remaining -= run;
        }
        else
        {
            for (std::int64_t j = 0; j < run; ++j)
            {
                --remaining;
                const float x = 1.0f - static_cast<float>(remaining) * increment;
                value = curve(model, x) * delta + start;
                out[i + j] = value;
            }
        }
        i += run;
        if (remaining <= 0)
            endSegment();
    }
}

} // namespace Fenn::Q7M
