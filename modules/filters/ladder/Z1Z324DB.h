#pragma once

#include "dspblocks/shaping/WaveShapes.h"

#include <cmath>

namespace Tamber::Dsp {

// The core of the driven low-pass: four equal one-pole stages (24 dB per octave)
// with resonance fed back from the fourth stage one and three sub-steps back, a
// soft saturating drive at the input and cubic clippers inside the loop and at the
// output, so that however hard it is driven the output stays within ±1. It runs N
// sub-steps per input sample with the input held (internal oversampling that keeps
// the resonance in tune near Nyquist); B computes the stage coefficient from a
// polynomial instead of an exponential, for cutoffs that glide every sample.
// A plain value type: no allocation, no virtual call; its owner's thread only.
template <class T, int N, bool B>
class Z1Z324DB
{
    static_assert(N == 1 || N == 2 || N == 4, "one, two or four sub-steps");

public:
    /** Cutoff in cycles per input sample, limited to 0..0.499. Cheap enough per sample. */
    void setCutoff(T f) noexcept
    {
        if (!(f > T(0)))
            f = T(0);
        else if (f > T(0.499))
            f = T(0.499);
        if constexpr (B)
        {
            if constexpr (N == 1)
                g = (((T(-16.75) * f + T(26.933)) * f - T(17.857)) * f + T(6.2032)) * f;
            else if constexpr (N == 2)
                g = ((T(2.3417) * f - T(4.1425)) * f + T(3.0698)) * f;
            else
                g = ((T(0.39167) * f - T(1.1475)) * f + T(1.5638)) * f;
        }
        else
        {
            g = T(1) - std::exp(T(-6.2831855) * f / T(N));
        }
    }

    /** Resonance 0..1: a feedback gain of 2.1 × r. */
    void setResonance(T r) noexcept { k = T(2.1) * r; }

    /** Gain before the input saturation. */
    void setDriveGain(T d) noexcept { drive = d; }

    /** Silence in both channels; coefficients and the denormal offset stay. */
    void reset() noexcept
    {
        left = {};
        right = {};
    }

    /** One sample through channel 0; channel 1 keeps its state. */
    T processMono(T x) noexcept
    {
        const T y = processChannel(left, x);
        epsilon = -epsilon;
        return y;
    }

    /** One sample through each channel. */
    void processStereo(T xLeft, T xRight, T& yLeft, T& yRight) noexcept
    {
        yLeft = processChannel(left, xLeft);
        yRight = processChannel(right, xRight);
        epsilon = -epsilon;
    }

    T getStageCoefficient() const noexcept { return g; }
    T getFeedbackGain() const noexcept { return k; }
    T getDriveGain() const noexcept { return drive; }

private:
    struct Channel
    {
        T s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        T p2 = 0; // the fourth stage two sub-steps before s4
        T p1 = 0; // and one sub-step before
    };

    T processChannel(Channel& c, T x) noexcept
    {
        const T v = x * drive;
        const T xd = v / (T(1) + std::fabs(v));
        for (int j = 0; j < N; ++j)
        {
            const T feedback = k * (c.s4 + c.p2);
            const T u = j == 0 ? cubicClip(xd + epsilon - feedback) : xd - feedback;
            c.s1 += g * (u - c.s1);
            c.s2 += g * (c.s1 - c.s2);
            c.s3 += g * (c.s2 - c.s3);
            const T y = c.s4 + g * (c.s3 - c.s4);
            c.p2 = c.p1;
            c.p1 = c.s4;
            c.s4 = y;
        }
        return cubicClip((T(1) + T(0.75) * k) * c.s4);
    }

    // Keeps the stages out of the denormal range on silence; flips every sample.
    T epsilon = T(1e-24);
    Channel left, right;
    // Set by setCutoff and setResonance before the first sample.
    T g = T(0);
    T k = T(0);
    T drive = T(0.1);
};

} // namespace Tamber::Dsp
