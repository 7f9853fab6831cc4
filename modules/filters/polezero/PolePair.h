#pragma once

#include "dspblocks/shaping/WaveShapes.h"

namespace Znt {

// A conjugate pair at angle θ = 2π f and radius r, as the coefficients of the
// two-pole and two-zero filters use it: coeff1 = 2 r cos θ, coeff2 = r². The cosine
// is the cubic quarter wave folded over a period (about cos 2πf: 0.6875 at f =
// 0.125 against 0.7071), cheap enough to follow every parameter change. Plain
// value type for one voice's thread.
struct PolePair
{
    float radius = 0.0f;
    float cosTheta = 1.0f;
    float coeff1 = 0.0f;
    float coeff2 = 0.0f;

    /** The approximate cosine of 2π f for f in cycles per sample; above 0.499 f counts as 0.499. */
    static float approximateCosine(float normalisedFrequency) noexcept
    {
        // A NaN or negative frequency counts as 0.
        const float f = normalisedFrequency > 0.0f ? normalisedFrequency : 0.0f;
        const float x = f > 0.499f ? 2.996f : 4.0f * f + 1.0f;
        return Tamber::Dsp::foldQuarterWave(Tamber::Dsp::cubicQuarterWave, x);
    }

    /** A new angle, keeping the radius. */
    void setFrequency(float normalisedFrequency) noexcept
    {
        cosTheta = approximateCosine(normalisedFrequency);
        update();
    }

    /** A new radius, keeping the angle. */
    void setRadius(float r) noexcept
    {
        radius = r;
        update();
    }

private:
    void update() noexcept
    {
        coeff1 = cosTheta * radius * 2.0f;
        coeff2 = radius * radius;
    }
};

} // namespace Znt
