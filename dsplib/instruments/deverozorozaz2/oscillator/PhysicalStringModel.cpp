/*
 * Mixes a triangle and noise into two filtered excitations, a short burst and a sustained drive,
 * and feeds both to the string loop. init comes first, since the other methods divide by rate.
 * setParameters stores targets and flags, and the next render picks them up on its control tick.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/PhysicalStringModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

// State-variable low-pass that solves its feedback within the sample. That holds only while h
// equals 1 / (g * g + k * g + 1) for the gain passed in, so h and g must be updated together.
float PhysicalStringModel::Filter::process(float in, float gain) noexcept
{
    const float hp = (in - (k + gain) * s1 - s2) * h;
    const float bp = gain * hp + s1;
    s1 = gain * hp + bp;
    const float lp = s2 + gain * bp;
    s2 = gain * bp + lp;
    return lp;
}

void PhysicalStringModel::init(float sampleRate) noexcept
{
    rate = sampleRate;
    tick = 1;
    exciter.reset(0.0f);
    burst = Filter();
    drive = Filter();
    // The same damping appears as a literal where drive.h is computed in render; the two have to
    // match.
    drive.k = 3.3333333f;
    gain = 0.0f;
    burstLeft = 0;
    // The glide runs once per 8 samples, hence the divided rate.
    glide = Q7Effect::onePoleCoefficient(2.0f / (rate / 8.0f));
    loop.init(rate);
}

void PhysicalStringModel::setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6,
                                        float pitch) noexcept
{
    stiffnessTarget = p1;
    // p2 fades from triangle to noise through silence: 0 gives a triangle level of 0.25, 0.5 gives
    // neither, and 1 gives a noise level of 0.75.
    driveTriangle = p2 <= 0.5f ? (0.5f - p2) * (0.5f - p2) : 0.0f;
    driveNoise = p2 > 0.5f ? 3.0f * (p2 - 0.5f) * (p2 - 0.5f) : 0.0f;
    burstNoise = p4;
    rateFactorTarget = std::exp2(5.0f * p6);
    burstCutoff = std::exp2(6.0f * p5 + 1.0f);
    loop.setLoopFilter(0.65f * (1.0f - p3), pitch / rate);
    if (first)
    {
        stiffness = stiffnessTarget;
        rateFactor = rateFactorTarget;
        // Full gain for exactly one note period, in whole samples.
        burstLeft = pitch > 0.0f ? static_cast<std::int32_t>(rate / pitch) : 0;
        gain = 1.0f;
    }
    recompute = true;
    // The pre-decrement in render brings this to 0, so the new values apply on the very next
    // sample.
    tick = 1;
}

float PhysicalStringModel::render(float frequency) noexcept
{
    if (--tick <= 0)
    {
        tick = 8;
        const float x = frequency / rate;
        stiffness += (stiffnessTarget - stiffness) * glide;
        rateFactor += (rateFactorTarget - rateFactor) * glide;
        increment = std::clamp(rateFactor * x, 1e-6f, 0.25f);
        loop.setPitch(stiffness, x);
        if (recompute)
        {
            recompute = false;
            // The cap bounds g at about 3.0 for high notes or cutoffs. This block runs once per
            // setParameters, so the cutoff does not follow later frequency changes.
            const float c0 = std::min(4.0f * x * burstCutoff, 0.499f);
            g = (11.583946f * c0 * c0 + 3.14159265f) * c0;
            burst.h = 1.0f / (g * g + g + 1.0f);
            drive.h = 1.0f / (g * g + 3.3333333f * g + 1.0f);
        }
    }
    const float t = exciter.step(increment);
    const float n = 2.0f * randomUnipolar();
    const float burstOut = burst.process(burstNoise * n + (1.0f - burstNoise) * t, g);
    const float driveOut = drive.process(driveTriangle * t + driveNoise * n, g);
    // At 48000 Hz and a pitch of 440 Hz, 109 samples play at gain 1 and the next one at 0.98.
    if (burstLeft > 0)
        --burstLeft;
    else
        gain *= 0.98f;
    // The complementary gains bring the drive in as the burst dies away.
    return 0.7f * loop.tick(burstOut * gain, driveOut * (1.0f - gain));
}

} // namespace Fenn::Q7M
