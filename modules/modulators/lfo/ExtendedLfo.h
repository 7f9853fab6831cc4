#pragma once

#include <cmath>
#include <cstdint>

namespace Tamber::Dsp {

// The phase accumulator of the control-rate LFOs: a phase in [-1, 1) advanced by
// its increment once per step (one cycle is 2 phase units).
class NaiveSawOscillator
{
public:
    virtual ~NaiveSawOscillator() = default;

    /** Phase advance per step before the speed factor; at most 1. */
    float increment = 0.0f;
    /** Current phase, in [-1, 1) once running. */
    float phase = 0.0f;
};

// The extended LFO's oscillator: seven shapes (ramps, triangle, parabolic sine,
// square and two random shapes) over a phase whose time axis "Shape Control" bends
// exponentially. One per LFO voice and one per display, each with its own random
// source. A plain object: no allocation, no lock.
class ExtendedLfo : public NaiveSawOscillator
{
public:
    enum Shape : std::int32_t
    {
        RampDown = 0,
        RampUp = 1,
        Triangle = 2,
        Sine = 3,
        Square = 4,
        SteppedRandom = 5, // "RND1": a new value each period of the rate
        GlidingRandom = 6, // "RND2": glides to a new value over each cycle
        NumShapes = 7
    };

    /** 0.5 for the stepped random shape (two values per phase cycle), 1 otherwise. */
    float speedFactor = 1.0f;
    std::int32_t shape = RampUp;
    float currentRandom = 0.123f;
    float previousRandom = 0.234f;
    /** k of the warp; 0 = none. */
    double curveExponent = 0.0;
    /** 1 / (2^k - 1). */
    double curveNormaliser = 1.0;

    /** Selects a shape; the phase carries on. */
    void setShape(std::int32_t number) noexcept
    {
        shape = number;
        speedFactor = number == SteppedRandom ? 0.5f : 1.0f;
    }

    /** The warp of a "Shape Control" value v (0.5: none): k = 30 (2v - 1)^3, none while 2^k is within 1 % of 1. */
    void setWarp(float v) noexcept
    {
        const float centred = 2.0f * v - 1.0f;
        const float k = 30.0f * centred * centred * centred;
        const float g = std::exp2(k) - 1.0f;
        if (g * g < 0.0001f)
        {
            curveExponent = 0.0;
            curveNormaliser = 1.0;
        }
        else
        {
            curveExponent = k;
            curveNormaliser = static_cast<double>(1.0f / g);
        }
    }

    /** The shape's value (nominally 0..1) at phase p, without changing any state. */
    float shapeValue(float p) const noexcept
    {
        float d = p;
        if (curveExponent != 0.0)
        {
            const double x = (static_cast<double>(p) + 1.0) * 0.5;
            d = 2.0f * static_cast<float>((std::exp2(curveExponent * x) - 1.0) * curveNormaliser) - 1.0f;
        }
        switch (shape)
        {
        case RampDown: return 1.0f - (d + 1.0f) / 2.0f;
        case RampUp: return (d + 1.0f) / 2.0f;
        case Triangle: return std::fabs(d);
        case Sine: return 0.5f + 2.0f * d * (1.0f - std::fabs(d));
        case Square: return d < 0.0f ? 0.0f : 1.0f;
        case SteppedRandom: return d < 0.0f ? previousRandom : currentRandom;
        case GlidingRandom: return currentRandom + (previousRandom - currentRandom) * (1.0f - d) / 2.0f;
        default: return 0.0f;
        }
    }

    /** One advance; answers the value of the phase before it. draw() gives unipolar random values at wraps. */
    template <class Draw>
    float step(Draw&& draw) noexcept
    {
        const float a = phase;
        const float b = a + increment * speedFactor;
        const bool wrapped = b >= 1.0f;
        phase = wrapped ? b - 2.0f : b;
        const float e = shapeValue(a);
        if (wrapped)
        {
            if (shape == SteppedRandom)
            {
                previousRandom = draw();
                currentRandom = draw();
            }
            else
            {
                previousRandom = currentRandom;
                currentRandom = draw();
            }
        }
        return e;
    }
};

} // namespace Tamber::Dsp
