/*
 * Places impulses at the exact moments within a sample where a wave has to jump and integrates
 * them into the output, so edges need not fall on sample boundaries.
 */
#include "dsplib/instruments/analoguepoly/AnaloguePolyBlitOscillator.h"

#include "dsplib/instruments/analoguepoly/AnaloguePolyShape.h"

namespace Fenn::Q7M {

void AnaloguePolyBlitOscillator::setShape(float x) noexcept
{
    const AnaloguePolyShape s = AnaloguePolyShape::of(x);
    blend = s.blend;
    saw = s.saw;
    width = s.width;
}

void AnaloguePolyBlitOscillator::reset() noexcept
{
    pulseRing.clear();
    triangleRing.clear();
    pulseHigh = false;
    triangleHalf = false;
    phase = 0.0f;
    y = 0.681337f;
    q = -2.24575f;
}

float AnaloguePolyBlitOscillator::process(float f, float& resetPosition) noexcept
{
    resetPosition = -1.0f;
    phase += f;
    if (phase >= 1.0f)
    {
        // The part of the sample before the wrap: with f = 0.1 and phase reaching 1.05, (1 - 1.05
        // + 0.1) / 0.1 = 0.5.
        resetPosition = (1.0f - phase + f) / f;
        // The falling edge came due in the same step as the wrap, so it is added late.
        if (pulseHigh && saw < 1.0f)
            pulseRing.add((phase - width) / f, saw - 1.0f);
        phase -= 1.0f;
        pulseRing.add(phase / f, 1.0f);
        triangleRing.add(phase / f, 6.0f);
        pulseHigh = true;
        triangleHalf = true;
    }
    if (pulseHigh == (phase >= width))
    {
        // Over a cycle the start adds 1, the falling edge saw - 1 and the slope -saw, which sum to
        // 0, so y does not drift.
        pulseRing.add((phase - width) / f, pulseHigh ? saw - 1.0f : 1.0f - saw);
        pulseHigh = !pulseHigh;
    }
    if (phase >= 0.5f && triangleHalf)
    {
        triangleRing.add((phase - 0.5f) / f, -6.0f);
        triangleHalf = false;
    }
    const float t = triangleRing.read();
    q = q + t - q * f;
    const float p = pulseRing.read();
    // The constant slope between the unit impulses makes the saw, the edges the pulse;
    // the leaky square q integrates to the triangle; the 0.1 f leak removes DC.
    y = y + (p - saw * f) * (1.0f - blend) - blend * q * f - 0.1f * f * y;
    return y;
}

} // namespace Fenn::Q7M
