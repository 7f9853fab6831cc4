#pragma once

#include "dspblocks/filters/TrapezoidalSvfGains.h"
#include "dspblocks/shaping/WaveShapes.h"

namespace Fenn::Q7M::SH101 {

// The resonant low-pass of the SH-101 model: two two-pole trapezoidal sections in
// cascade; the second section's band state, limited to ±1, is fed back into the
// first section's input through a smooth clipping law, which is what lets the
// resonance sing without blowing up. It gives the two-pole output (12 dB per octave),
// the four-pole output (24 dB) and any mix of the two. It runs N steps per input
// sample with the input held, at a cutoff scaled by 1/N; Approximate takes sine and
// cosine from polynomials, for cutoffs that glide every sample.
//
// T is float (one channel) or VSimd<float, 2> (one channel per lane, both sharing the
// coefficients); every step is branch-free on the vector. A plain value type: no
// allocation, no pointers; its owner's thread only.
template <class T, int N, bool Approximate>
class Sh101Filter
{
    static_assert(N == 1 || N == 2 || N == 4, "one, two or four steps");

public:
    /** Cutoff f in cycles per input sample and resonance r; neither is limited. */
    void setCoefficients(float f, float r) noexcept
    {
        const Tamber::Dsp::TrapezoidalSvfGains gains = Tamber::Dsp::trapezoidalSvfGains<Approximate>(f * (1.0f / N), r);
        a = gains.g0;
        b = gains.g1;
        c = gains.g2;
        k = gains.k;
    }

    /**
     * N steps with input u; answers the two-pole output mixed towards the four-pole one
     * by m (0: two-pole, 1: four-pole). h and q are the clipping law's offset and scale
     * (the module passes 0.55 and 1/0.55).
     */
    T process(T u, float h, float q, float m) noexcept
    {
        using std::max;
        using std::min;
        // The clip's scaling by q/4 is one multiply, and the new feedback state sums what
        // the states give first, so that it follows the clip of the last one in one step.
        const T A(a), B(b), C(c), two(2.0f), held(1.0f + h), offset(h);
        const float quarter = q * 0.25f;
        const T Q(quarter), B1(1.0f + b), ACQ(a * c * quarter);
        T y1 = T(0.0f), y2 = T(0.0f);
        for (int j = 0; j < N; ++j)
        {
            // averagedClip(s5, h, q) without its scaling: the clip law's difference.
            const T t = min(max(s5, T(0.0f) - held), held);
            const T d = Tamber::Dsp::clipLaw(t + offset) - Tamber::Dsp::clipLaw(t - offset);
            const T rest = u - s2;
            const T v = d * Q + rest;
            const T w = A * s1 + C * v;
            y1 = s2 + w;
            // y1 − s4 and its part from the states alone.
            const T e0 = ((s2 - s4) + A * s1) + C * rest;
            const T e = e0 + (C * Q) * d;
            s1 = s1 + two * (B * s1 + A * v);
            s2 = s2 + two * w;

            const T z = B * s3 + A * e;
            const T w2 = C * e + A * s3;
            y2 = s4 + w2;
            // s3 + z.
            s5 = limit((B1 * s3 + A * e0) + ACQ * d);
            s3 = s3 + two * z;
            s4 = s4 + two * w2;
        }
        return y1 + (y2 - y1) * T(m);
    }

    /** Silence in every lane; the coefficients stay. */
    void reset() noexcept { s1 = s2 = s3 = s4 = s5 = T(0.0f); }

    float getA() const noexcept { return a; }
    float getB() const noexcept { return b; }
    float getC() const noexcept { return c; }
    float getDamping() const noexcept { return k; }
    /** The clipped feedback state, within ±1. */
    T getFeedbackState() const noexcept { return s5; }

private:
    static T limit(T x) noexcept
    {
        using std::max;
        using std::min;
        return min(max(x, T(-1.0f)), T(1.0f));
    }

    // Set by setCoefficients before the first sample.
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float k = 2.0f;
    T s1 = T(0.0f);
    T s2 = T(0.0f);
    T s3 = T(0.0f);
    T s4 = T(0.0f);
    T s5 = T(0.0f);
};

} // namespace Fenn::Q7M::SH101
