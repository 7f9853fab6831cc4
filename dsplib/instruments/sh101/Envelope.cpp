/*
 * Produces an ADSR contour sample by sample as a chain of segments. The calls that start or
 * release it choose a stage and pass it to aim, which fixes target, step and length; render then
 * walks the segment and asks nextStage for another when it runs out. A length changed in
 * mid-segment recomputes the step from the current value.
 */
#include "dsplib/instruments/sh101/Envelope.h"

#include <algorithm>

namespace Fenn::Q7M::SH101 {

namespace {

constexpr std::int64_t sustainLength = 1000000000;

} // namespace

float Envelope::curveFactor(std::int64_t length, bool attack) noexcept
{
    const float base = attack ? 0.99f : 0.975f;
    // Longer stages move the factor toward 1 so that the bend stays about the same: an attack of
    // 1000 samples gets 1 - 0.1 * 0.01 = 0.999. The early return also keeps length 0 out of the
    // division.
    if (length <= 100)
        return base;
    const float oneMinusBase = attack ? 0.00999999f : 0.024999976f;
    return 1.0f - (100.0f / static_cast<float>(length)) * oneMinusBase;
}

void Envelope::aim(float to, std::int64_t length, float factor) noexcept
{
    target = to;
    remaining = length;
    curve = factor;
    // The step is measured from value, so a caller that wants another starting level must set
    // value first.
    delta = length > 0 ? (to - value) / static_cast<double>(length) : 0.0;
    if (length <= 0)
        value = to;
}

void Envelope::render(float* out, std::int64_t n) noexcept
{
    for (std::int64_t i = 0; i < n; ++i)
    {
        if (done)
        {
            std::fill(out + i, out + n, 0.0f);
            return;
        }
        // The test is below zero, so the sample at remaining 0 is still output and equals target
        // exactly. From 0 to 1 over 4 samples with factor 1: 0, 0.25, 0.5, 0.75, 1.
        if (remaining < 0)
            nextStage();
        value = target - static_cast<double>(remaining) * delta;
        out[i] = static_cast<float>(value);
        --remaining;
        delta *= curve;
    }
}

void Envelope::nextStage() noexcept
{
    switch (stage)
    {
    case Attack:
        stage = Decay;
        aim(sustainLevel, lengths[Decay], curves[Decay]);
        return;
    case Decay:
    case Sustain:
        stage = Sustain;
        aim(sustainLevel, sustainLength, 1.0f);
        return;
    case Release:
        // While the gate is held, release idles at 0 in 64-sample segments instead of finishing.
        if (value < 1e-5 && !gateOn)
            done = true;
        aim(0.0f, 64, 1.0f);
        return;
    }
}

void Envelope::setStageLength(Stage s, std::int64_t length) noexcept
{
    if (s == Sustain)
        return;
    length = std::max<std::int64_t>(length, 0);
    if (stage == s && !done)
    {
        // Time already spent in the stage counts: with 400 of 1000 samples left, a new length of
        // 2000 leaves 1400. The minimum of 1 protects the division.
        const std::int64_t r = std::max<std::int64_t>(remaining + length - lengths[s], 1);
        delta = (target - value) / static_cast<double>(r);
        remaining = r;
        curve = curveFactor(r, s == Attack);
    }
    lengths[s] = length;
    curves[s] = curveFactor(length, s == Attack);
}

void Envelope::setSustainLevel(float level) noexcept
{
    sustainLevel = level;
    if (stage == Decay)
    {
        target = level;
        // Nothing is left to divide by, so the level is taken at once.
        if (remaining <= 0)
        {
            value = level;
            delta = 0.0;
            curve = 0.975;
        }
        else
        {
            delta = (level - value) / static_cast<double>(remaining);
            curve = curveFactor(remaining, false);
        }
    }
    else if (stage == Sustain)
    {
        target = level;
        delta = (level - value) / 64.0;
        remaining = 64;
        curve = 1.0;
    }
}

void Envelope::setTimes(float attackSeconds, float sustain, float decaySeconds, float releaseSeconds,
                        float sampleRate) noexcept
{
    setStageLength(Attack, static_cast<std::int64_t>(attackSeconds * sampleRate));
    setStageLength(Decay, static_cast<std::int64_t>(decaySeconds * sampleRate));
    setSustainLevel(sustain);
    setStageLength(Release, static_cast<std::int64_t>(releaseSeconds * sampleRate));
}

void Envelope::start() noexcept
{
    gateOn = true;
    done = false;
    value = 0.0;
    stage = Attack;
    aim(1.0f, lengths[Attack], curves[Attack]);
}

void Envelope::trigger() noexcept
{
    gateOn = true;
    done = false;
    if (stage == Attack)
        return;
    stage = Attack;
    // Starting above zero shortens the attack in proportion: from 0.25, a length of 1000 becomes
    // 750.
    const auto length = static_cast<std::int64_t>(static_cast<double>(lengths[Attack]) * (1.0 - value));
    // Already at the top (or no attack): the decay follows at once.
    aim(1.0f, std::max<std::int64_t>(length, 0), curves[Attack]);
}

void Envelope::release(bool keepGate) noexcept
{
    stage = Release;
    aim(0.0f, lengths[Release], curves[Release]);
    if (!keepGate)
        gateOn = false;
}

void Envelope::fastRelease(std::int64_t length) noexcept
{
    stage = Release;
    aim(0.0f, std::max<std::int64_t>(length, 0), 0.995f);
    gateOn = false;
}

} // namespace Fenn::Q7M::SH101
