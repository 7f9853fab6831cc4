/*
 * Generates the envelope as a small state machine driven by a countdown. Configuring and releasing
 * pick a stage through enter, tick and render count it down, and nextStage chooses the successor
 * once the count falls below 0. Stages are aimed from value, the last output, so it has to be
 * current before a stage changes. A new object counts as finished and yields 0 until configure
 * starts it.
 */
#include "dsplib/instruments/j106/J106Envelope.h"

#include <algorithm>

namespace Fenn::Q7M {

namespace {

constexpr std::int64_t tailLength = 64;
constexpr float finishedBelow = 1.0e-5f;

} // namespace

// Stretches the curve with the length so that long stages keep about the same shape: base 0.99 at
// 1000 samples gives 1 - 0.1 × 0.01 = 0.999, and 0.999^1000 is close to 0.99^100, both near 0.37.
float J106Envelope::curveFor(std::int64_t length, float base) noexcept
{
    return length <= 100 ? base : 1.0f - (100.0f / static_cast<float>(length)) * (1.0f - base);
}

void J106Envelope::enter(Stage s, float stageTarget, std::int64_t length, float stageCurve) noexcept
{
    stage = s;
    target = stageTarget;
    curve = stageCurve;
    if (length <= 0)
    {
        // A stage of no length lands on its target at once.
        value = stageTarget;
        remaining = -1;
        step = 0.0f;
        // This recursion ends: attack and decay of no length lead on to Sustain, whose length is
        // 10^9, and a release of no length leaves value at 0, which finishes the envelope.
        nextStage();
        return;
    }
    remaining = length;
    step = (stageTarget - value) / static_cast<float>(length);
}

void J106Envelope::nextStage() noexcept
{
    switch (stage)
    {
    case Attack: enter(Decay, sustainLevel, decayLength, decayCurve); return;
    case Decay:
    // Sustain follows itself, so a glide to a new level, once done, turns into a long hold with
    // step 0.
    case Sustain: enter(Sustain, sustainLevel, sustainLength, 1.0f); return;
    default:
        if (tail || value < finishedBelow)
        {
            value = 0.0f;
            finished = true;
            return;
        }
        tail = true;
        enter(Release, 0.0f, tailLength, 1.0f);
        return;
    }
}

void J106Envelope::configure(const J106EnvelopeTimes& times, float sampleRate, bool legato) noexcept
{
    attackLength = static_cast<std::int64_t>(times.attack * sampleRate);
    decayLength = static_cast<std::int64_t>(times.decay * sampleRate);
    releaseLength = static_cast<std::int64_t>(times.release * sampleRate);
    attackCurve = curveFor(attackLength, times.attackCurve);
    decayCurve = curveFor(decayLength, times.decayCurve);
    releaseCurve = curveFor(releaseLength, times.releaseCurve);
    sustainLevel = times.sustain;
    // Has to be read before gate is set below, as it asks whether the key was already down.
    const bool attacking = !finished && gate && stage == Attack;
    gate = true;
    tail = false;
    if (!legato || finished)
    {
        finished = false;
        value = 0.0f;
        enter(Attack, 1.0f, attackLength, attackCurve);
        return;
    }
    if (attacking)
        return;
    // Only the part of the attack still to climb is timed: with 1000 samples and value 0.6, about
    // 400 remain. At value 1 the length is 0 and the decay starts at once.
    const auto length = static_cast<std::int64_t>(static_cast<float>(attackLength) * (1.0f - value));
    enter(Attack, 1.0f, length, attackCurve);
}

void J106Envelope::release() noexcept
{
    if (finished)
        return;
    gate = false;
    tail = false;
    enter(Release, 0.0f, releaseLength, releaseCurve);
}

void J106Envelope::fastRelease(std::int64_t length) noexcept
{
    if (finished)
        return;
    gate = false;
    tail = false;
    enter(Release, 0.0f, length, 0.995f);
}

void J106Envelope::setStageLength(Stage s, std::int64_t length) noexcept
{
    std::int64_t* stored = s == Attack    ? &attackLength
                           : s == Decay   ? &decayLength
                           : s == Release ? &releaseLength
                                          : nullptr;
    if (stored == nullptr)
        return;
    const std::int64_t old = *stored;
    *stored = length;
    if (s == Attack)
        attackCurve = curveFor(length, 0.99f);
    else if (s == Decay)
        decayCurve = curveFor(length, 0.975f);
    else
        releaseCurve = curveFor(length, 0.975f);
    if (finished || tail || stage != s || length == old)
        return;
    // Time already spent in the stage counts: with 400 of 1000 samples left, a new length of 1500
    // leaves 900, while 500 would give -100 and is held at 1, so the division below stays valid.
    remaining = std::max<std::int64_t>(1, remaining + length - old);
    step = (target - value) / static_cast<float>(remaining);
    curve = remaining <= 100 ? 0.99f : 1.0f - 0.999999f / static_cast<float>(remaining);
}

void J106Envelope::setSustainLevel(float level) noexcept
{
    sustainLevel = level;
    if (finished)
        return;
    if (stage == Decay)
    {
        target = level;
        // The last decay value may be pending with remaining at 0, hence the floor of 1 for the
        // divisor.
        step = (target - value) / static_cast<float>(std::max<std::int64_t>(1, remaining));
    }
    else if (stage == Sustain)
    {
        enter(Sustain, level, tailLength, 1.0f);
    }
}

float J106Envelope::tick() noexcept
{
    if (finished)
        return 0.0f;
    const float out = target - static_cast<float>(remaining) * step;
    step *= curve;
    --remaining;
    value = out;
    if (remaining < 0)
        nextStage();
    return out;
}

void J106Envelope::render(float* out, std::int64_t n) noexcept
{
    // Stage by stage: within one the values are a plain recursion, kept in registers
    // (out may not alias the state then); the stage's last value moves it on, as tick does.
    std::int64_t i = 0;
    while (i < n)
    {
        if (finished)
        {
            std::fill(out + i, out + n, 0.0f);
            return;
        }
        // A run covers at most remaining + 1 samples, so the count reaches -1 only at its end and
        // no stage change falls inside the inner loop. With remaining 2 and 10 samples wanted, 3
        // are written before the next stage.
        const std::int64_t run = std::max<std::int64_t>(1, std::min(n - i, remaining + 1));
        const float stageTarget = target;
        const float stageCurve = curve;
        float s = step;
        std::int64_t r = remaining;
        float last = value;
        for (std::int64_t j = 0; j < run; ++j)
        {
            last = stageTarget - static_cast<float>(r) * s;
            out[i + j] = last;
            s *= stageCurve;
            --r;
        }
        // The local copies go back to the members before nextStage, because enter computes the new
        // step from value.
        step = s;
        remaining = r;
        value = last;
        i += run;
        if (remaining < 0)
            nextStage();
    }
}

} // namespace Fenn::Q7M
