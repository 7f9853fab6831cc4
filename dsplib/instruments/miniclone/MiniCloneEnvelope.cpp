/*
 * Turns attack, decay, sustain and release settings into blocks of level values. configure stores
 * lengths and curves and starts the attack, render writes the running segment, and nextStage picks
 * the next one once remaining falls below 0. A new segment starts from level, so render stores its
 * last value there before it calls nextStage. release and fastRelease can cut a stage short
 * without a step, since they too start from level.
 */
#include "dsplib/instruments/miniclone/MiniCloneEnvelope.h"

#include <algorithm>
#include <cassert>

namespace Fenn::Q7M {

namespace {

std::int64_t samplesOf(float seconds, float rate) noexcept
{
    // The product is taken in double because float holds whole numbers exactly only up to 2^24,
    // about 350 seconds at 48 kHz.
    const double n = static_cast<double>(seconds) * static_cast<double>(rate);
    // A NaN or negative time is no time; a huge one is held to a length that still ends.
    if (!(n > 0.0))
        return 0;
    return static_cast<std::int64_t>(std::min(n, 4.0e18));
}

} // namespace

float MiniCloneEnvelope::curveFor(std::int64_t n, float c) noexcept
{
    if (n <= 100)
        return c;
    // 1000 samples with c = 0.95 give 1 - 0.1 * 0.05 = 0.995.
    return 1.0f - (100.0f / static_cast<float>(n)) * (1.0f - c);
}

void MiniCloneEnvelope::configure(const MiniCloneEnvelopeSettings& settings, float sampleRate) noexcept
{
    stageLength[Attack] = samplesOf(settings.attack, sampleRate);
    stageLength[Decay] = samplesOf(settings.decay, sampleRate);
    stageLength[Release] = samplesOf(settings.release, sampleRate);
    sustain = settings.sustain;
    attackCurve = curveFor(stageLength[Attack], settings.attackCurve);
    decayCurve = curveFor(stageLength[Decay], settings.decayCurve);
    releaseCurve = curveFor(stageLength[Release], settings.releaseCurve);
    restartAttack();
}

void MiniCloneEnvelope::restartAttack() noexcept
{
    gate = true;
    finished = false;
    level = 0.0f;
    stage = Attack;
    target = 1.0f;
    remaining = stageLength[Attack];
    // A zero length would divide by zero below; with remaining 0, render writes the single value 1
    // and goes on to the decay.
    if (remaining == 0)
    {
        level = 1.0f;
        increment = 0.0f;
    }
    else
    {
        increment = 1.0f / static_cast<float>(remaining);
    }
    curve = attackCurve;
}

void MiniCloneEnvelope::setStageLength(std::int32_t which, std::int64_t samples) noexcept
{
    if (which < 0 || which > Release)
        return;
    samples = std::max<std::int64_t>(samples, 0);
    if (which == stage)
    {
        // What is left shifts by the change in length: 400 left of 1000, stretched to 1500, become
        // 900, while a cut to 500 gives -100 and is held at 1, so the division stays valid.
        const std::int64_t n = std::max<std::int64_t>(remaining + samples - stageLength[which], 1);
        increment = (target - level) / static_cast<float>(n);
        remaining = n;
        curve = curveFor(n, defaultCurve);
    }
    stageLength[which] = samples;
}

void MiniCloneEnvelope::setSustainLevel(float newLevel) noexcept
{
    sustain = newLevel;
    if (stage == Decay)
    {
        target = newLevel;
        // With remaining 0 one value is still to be written, and it has to be the new target.
        if (remaining <= 0)
        {
            level = newLevel;
            increment = 0.0f;
        }
        else
        {
            increment = (newLevel - level) / static_cast<float>(remaining);
        }
        curve = curveFor(remaining, defaultCurve);
    }
    else if (stage == Sustain)
    {
        target = newLevel;
        increment = (newLevel - level) / static_cast<float>(closingSamples);
        remaining = closingSamples;
        curve = 1.0f;
    }
}

void MiniCloneEnvelope::setSegment(float newTarget, std::int64_t samples, float newCurve) noexcept
{
    target = newTarget;
    if (samples <= 0)
    {
        samples = 0;
        level = newTarget;
        increment = 0.0f;
    }
    else
    {
        increment = (newTarget - level) / static_cast<float>(samples);
    }
    remaining = samples;
    curve = newCurve;
}

void MiniCloneEnvelope::release() noexcept
{
    stage = Release;
    setSegment(0.0f, stageLength[Release], releaseCurve);
    gate = false;
}

void MiniCloneEnvelope::fastRelease(std::int64_t samples) noexcept
{
    stage = Release;
    setSegment(0.0f, samples, fastReleaseCurve);
    gate = false;
}

void MiniCloneEnvelope::nextStage() noexcept
{
    switch (stage)
    {
    case Attack:
        stage = Decay;
        setSegment(sustain, stageLength[Decay], decayCurve);
        return;
    case Decay:
    case Sustain:
        stage = Sustain;
        target = sustain;
        remaining = sustainSamples;
        increment = (sustain - level) / static_cast<float>(sustainSamples);
        curve = 1.0f;
        return;
    case Release:
        if (level < finishedLevel)
            finished = true;
        setSegment(0.0f, closingSamples, 1.0f);
        return;
    default: return;
    }
}

void MiniCloneEnvelope::render(float* out, std::int64_t n) noexcept
{
    assert(n >= 0 && (n == 0 || out != nullptr));
    std::int64_t i = 0;
    if (finished)
    {
        std::fill(out, out + n, 0.0f);
        return;
    }
    while (i < n)
    {
        const std::int64_t m = std::min(remaining + 1, n - i);
        for (std::int64_t k = 0; k < m; ++k)
        {
            // Four samples from 0 to 1 with curve 1 have increment 0.25 and write 0, 0.25, 0.5,
            // 0.75, 1. At remaining 0 the increment drops out, so the target is met whatever the
            // curve.
            out[i++] = target - static_cast<float>(remaining) * increment;
            increment *= curve;
            --remaining;
        }
        if (m > 0)
            level = out[i - 1];
        if (remaining < 0)
        {
            nextStage();
            if (finished)
            {
                std::fill(out + i, out + n, 0.0f);
                return;
            }
        }
    }
}

} // namespace Fenn::Q7M
