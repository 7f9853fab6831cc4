#pragma once

#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/VSimd.h"

#include <cmath>
#include <type_traits>

// The two-pole multimode core of the state-variable filter modules and its four-pole
// cascade. The core is the trapezoidal state-variable filter in its sine-coefficient
// form, rearranged so that the weighted sum of the low-pass, band-pass and high-pass
// outputs comes out of one recursion step: a mode is three weights, and a knob that
// moves between modes costs nothing per sample. Plain value types for one voice (the
// voice's thread); no allocation.
namespace Tamber::Dsp {

/**
 * The sine the coefficients need, S(x) ≈ sin(πx/2) for 0 ≤ x ≤ 0.998, at the cutoff c
 * and at 2c, by the voice's accuracy: 0 the cubic quarter wave, 1 the quintic, 2 the
 * seventh-order, 3 the ninth-order polynomial, 4 the library sine. A lower accuracy
 * trades the precision of the cutoff for the cost of a glide.
 */
template <int Accuracy>
struct SvfSine
{
    static_assert(Accuracy >= 0 && Accuracy <= 4, "accuracy is 0 to 4");

    static void pair(float c, float& s1, float& s2) noexcept
    {
        if constexpr (Accuracy == 4)
        {
            const float w = 1.5707964f * c;
            s1 = std::sin(w);
            s2 = std::sin(w + w);
        }
        else
        {
            s1 = foldQuarterWave(&quarter, c);
            s2 = foldQuarterWave(&quarter, 2.0f * c);
        }
    }

private:
    static float quarter(float u) noexcept
    {
        if constexpr (Accuracy == 0)
            return cubicQuarterWave(u);
        else if constexpr (Accuracy == 1)
            return quarterSinePolynomial(u);
        else if constexpr (Accuracy == 2)
            return quarterSine7(u);
        else
            return quarterSine9(u);
    }
};

/** The internal clipping of the state-variable filters: held within ±1, then the cubic quarter wave (flat at ±1). */
inline float svfSoftClip(float y) noexcept
{
    float z = y < -1.0f ? -1.0f : y;
    if (z > 1.0f)
        z = 1.0f;
    return cubicQuarterWave(z);
}

/** svfSoftClip lane by lane, the same results without a branch. */
inline VSimd<float, 2> svfSoftClip(VSimd<float, 2> y) noexcept
{
    using V = VSimd<float, 2>;
    const V z = min(max(y, V(-1.0f)), V(1.0f));
    return (V(3.0f) - z * z) * (V(0.5f) * z);
}

/**
 * The two-pole core: two integrator states per channel for one or two channels, one
 * coefficient set computed only when the cutoff (normalised, held within 0..0.499) or
 * the resonance (0..1) changes. The states take the input already weighted, so a
 * change of the weights while signal flows gives this recursion's own transient.
 */
template <class T = float>
class CytomicMixSVF
{
public:
    /** Silent, all three outputs mixed, coefficients of the exact sine at cutoff 0.499 and resonance 0. */
    CytomicMixSVF() noexcept { computeCoefficients<SvfSine<4>>(lastCutoff, lastRez); }

    /** New coefficients for the cutoff (held within 0..0.499) and resonance, unless they are the last pair. */
    template <class Sine>
    void setCutoffAndRez(T cutoff, T rez) noexcept
    {
        T c = cutoff > T(0) ? cutoff : T(0);
        if (c > T(0.499f))
            c = T(0.499f);
        if (c == lastCutoff && rez == lastRez)
            return;
        lastRez = rez;
        lastCutoff = c;
        computeCoefficients<Sine>(c, rez);
    }

    /** The weights of the low-pass, band-pass and high-pass outputs; they act from the next sample. */
    void setMix(T low, T band, T high) noexcept
    {
        mixLow = low;
        mixBand = band;
        mixHigh = high;
    }
    void setMixLow(T value) noexcept { mixLow = value; }
    void setMixBand(T value) noexcept { mixBand = value; }
    void setMixHigh(T value) noexcept { mixHigh = value; }

    /** One sample of the first channel; the second keeps its states. */
    T processSample(T x) noexcept
    {
        const T y = step(x, state[0], state[1], antiDenormal);
        antiDenormal = -antiDenormal;
        return y;
    }

    /** One sample of the first channel, through the internal clipping. */
    T processSampleClipped(T x) noexcept { return svfSoftClip(processSample(x)); }

    /** One sample of both channels; their denormal offsets are mirrored. */
    void processStereoSample(T x0, T x1, T& y0, T& y1) noexcept
    {
        y0 = step(x0, state[0], state[1], antiDenormal);
        y1 = step(x1, state[2], state[3], -antiDenormal);
        antiDenormal = -antiDenormal;
    }

    void processStereoSampleClipped(T x0, T x1, T& y0, T& y1) noexcept
    {
        processStereoSample(x0, x1, y0, y1);
        y0 = svfSoftClip(y0);
        y1 = svfSoftClip(y1);
    }

    /** Both float channels side by side, lane 0 channel 0, lane 1 channel 1. */
    using Lanes = VSimd<float, 2>;

    /** processStereoSample on the two lanes of one register: lane by lane the same arithmetic. */
    __attribute__((always_inline)) Lanes processStereoLanes(Lanes x) noexcept
    {
        static_assert(std::is_same_v<T, float>, "the lanes carry floats");
        Lanes s1(state[0], state[2]);
        Lanes s2(state[1], state[3]);
        const Lanes y = step(x, s1, s2, Lanes(antiDenormal, -antiDenormal));
        s1.store(state[0], state[2]);
        s2.store(state[1], state[3]);
        antiDenormal = -antiDenormal;
        return y;
    }

    /** processStereoSampleClipped on the two lanes of one register. */
    __attribute__((always_inline)) Lanes processStereoLanesClipped(Lanes x) noexcept
    {
        return svfSoftClip(processStereoLanes(x));
    }

    /** Silence in both channels; coefficients, weights and the cache stay. */
    void clear() noexcept { state[0] = state[1] = state[2] = state[3] = T(0); }

    /** The coefficients of another core, cache left alone (the follower of a cascade). */
    void copyCoefficientsFrom(const CytomicMixSVF& other) noexcept
    {
        c0 = other.c0;
        c1 = other.c1;
        c2 = other.c2;
        c3 = other.c3;
    }

    T getLastCutoff() const noexcept { return lastCutoff; }
    T getLastRez() const noexcept { return lastRez; }
    T getC0() const noexcept { return c0; }
    T getC1() const noexcept { return c1; }
    T getC2() const noexcept { return c2; }
    T getC3() const noexcept { return c3; }
    T getMixLow() const noexcept { return mixLow; }
    T getMixBand() const noexcept { return mixBand; }
    T getMixHigh() const noexcept { return mixHigh; }
    /** State i: s1 and s2 of channel 0, then of channel 1. */
    T getState(int i) const noexcept { return state[i & 3]; }
    T getAntiDenormal() const noexcept { return antiDenormal; }

private:
    template <class Sine>
    void computeCoefficients(T c, T rez) noexcept
    {
        const T damping = T(2) - T(2) * rez;
        float s1 = 0.0f, s2 = 0.0f;
        Sine::pair(c, s1, s2);
        // The normaliser's damping term is 2·rez, not the damping itself: the resonant
        // peak sits below the cutoff and moves down as the resonance rises.
        const T n = T(1) / (T(2) + (T(2) - damping) * s2);
        const T g1 = T(2) * s1 * s1 * n;
        const T g2 = s2 * n;
        c0 = damping * g1 + g2;
        c1 = -g1;
        c2 = -g2;
        c3 = -g1 - damping * g2;
    }

    // One sample of one channel (V = T) or of both (V the lanes of T).
    template <class V>
    V step(V x, V& s1, V& s2, V d) const noexcept
    {
        const V xl = V(mixLow) * x;
        const V u1 = V(mixBand) * x + s1;
        const V u2 = V(mixHigh) * x + s2;
        const V t1 = V(c0) * xl + V(c1) * u1 + V(c2) * u2;
        const V t2 = V(c3) * u2 - V(c1) * xl - V(c2) * u1;
        const V y = (s2 + t2) + V(mixHigh) * x;
        // The offset, flipped every sample, keeps the states out of denormals in silence.
        s1 = s1 + (V(T(2)) * t1 + d);
        s2 = s2 + (V(T(2)) * t2 - d);
        return y;
    }

    T lastCutoff = T(0.499f);
    T lastRez = T(0);
    T mixLow = T(1), mixBand = T(1), mixHigh = T(1);
    T state[4] = {T(0), T(0), T(0), T(0)};
    T c0 = T(0), c1 = T(0), c2 = T(0), c3 = T(0);
    T antiDenormal = T(1e-24f);
};

/**
 * The four-pole cascade: a follower stage, then a lead stage, on one coefficient set
 * (computed in the lead, copied to the follower) and one set of weights, with the
 * internal clipping after each stage when asked. Without clipping its response is the
 * square of one stage's: the mode's shape at twice the slope, the resonant peak in dB
 * doubled.
 */
template <class T = float, class Stage = CytomicMixSVF<T>>
class CytomicMixSVF24
{
public:
    CytomicMixSVF24() noexcept
    {
        lead.clear();
        follower.clear();
        follower.copyCoefficientsFrom(lead);
    }

    /** The lead's update (only when the pair changed), then its coefficients into the follower. */
    template <class Sine>
    void setCutoffAndRez(T cutoff, T rez) noexcept
    {
        lead.template setCutoffAndRez<Sine>(cutoff, rez);
        follower.copyCoefficientsFrom(lead);
    }

    void setMix(T low, T band, T high) noexcept
    {
        lead.setMix(low, band, high);
        follower.setMix(low, band, high);
    }
    void setMixLow(T value) noexcept
    {
        lead.setMixLow(value);
        follower.setMixLow(value);
    }
    void setMixBand(T value) noexcept
    {
        lead.setMixBand(value);
        follower.setMixBand(value);
    }
    void setMixHigh(T value) noexcept
    {
        lead.setMixHigh(value);
        follower.setMixHigh(value);
    }

    T processSample(T x) noexcept { return lead.processSample(follower.processSample(x)); }

    T processSampleClipped(T x) noexcept
    {
        return svfSoftClip(lead.processSample(svfSoftClip(follower.processSample(x))));
    }

    void processStereoSample(T x0, T x1, T& y0, T& y1) noexcept
    {
        T m0, m1;
        follower.processStereoSample(x0, x1, m0, m1);
        lead.processStereoSample(m0, m1, y0, y1);
    }

    void processStereoSampleClipped(T x0, T x1, T& y0, T& y1) noexcept
    {
        T m0, m1;
        follower.processStereoSampleClipped(x0, x1, m0, m1);
        lead.processStereoSampleClipped(m0, m1, y0, y1);
    }

    using Lanes = VSimd<float, 2>;

    /** The two stages on the two lanes of one register. */
    __attribute__((always_inline)) Lanes processStereoLanes(Lanes x) noexcept
    {
        return lead.processStereoLanes(follower.processStereoLanes(x));
    }

    __attribute__((always_inline)) Lanes processStereoLanesClipped(Lanes x) noexcept
    {
        return lead.processStereoLanesClipped(follower.processStereoLanesClipped(x));
    }

    /** Silence in both stages. */
    void clear() noexcept
    {
        lead.clear();
        follower.clear();
    }

    const Stage& getLead() const noexcept { return lead; }
    const Stage& getFollower() const noexcept { return follower; }

private:
    Stage lead;
    Stage follower;
};

} // namespace Tamber::Dsp
