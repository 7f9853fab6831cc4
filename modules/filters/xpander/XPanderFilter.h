#pragma once

#include "dspblocks/resampling/Decimator5.h"
#include "dspblocks/simd/VSimd.h"

#include <array>
#include <cmath>

// The XPander filter's core: a four-stage low-pass ladder with resonance fed back from
// the last stage, a saturator in front of the first stage, and an output mixed from the
// ladder input and the four stage outputs by a mode row, which is how one ladder gives
// low-, band- and high-pass slopes, a notch and a phaser. The ladder runs two or four
// times per host sample on the held input and is decimated back by the short half-band
// stage. Both channels go through one two-lane value with shared coefficients.
namespace Tamber::Dsp {

/** A mode row: c0 weights the ladder input, c1 to c4 the stage outputs, c5 scales the drive into the ladder. */
using XPanderRow = std::array<float, 6>;

/**
 * The stage gain G = t / (1 + t) for the prewarped angle x, t ≈ tan x: 0 and 1 are
 * rational approximations (1's numerator has −5x³, which raises G a little near the
 * top), 2 the single-precision tangent.
 */
template <int CutoffApproximation>
float xpanderStageGain(float x) noexcept
{
    if constexpr (CutoffApproximation == 0)
        return ((x * x - 15.0f) * x) / ((x + 1.0f) * -15.0f + (x + 6.0f) * (x * x));
    else if constexpr (CutoffApproximation == 1)
        return ((21.0f - x * x) * (5.0f * x)) / (((((x - 10.0f) * x - 45.0f) * x + 105.0f) * x) + 105.0f);
    else
    {
        const float t = std::tan(x);
        return t / (t + 1.0f);
    }
}

/**
 * The saturator in front of the ladder, lane by lane; V is float or a lane type. Model 0
 * follows tanh closely up to 4 and keeps rising slowly; model 1 peaks at 1 near 4.644
 * and falls back; model 2 folds twice (1 at 3.5, 0 at 7). None clamps.
 */
template <int DistortionModel, class V>
V xpanderSaturate(V u) noexcept
{
    if constexpr (DistortionModel == 0)
    {
        const V u2 = u * u;
        return u * (((u2 + V(378.0f)) * u2 + V(17325.0f)) * u2 + V(135135.0f)) /
               (((V(28.0f) * u2 + V(3150.0f)) * u2 + V(62370.0f)) * u2 + V(135135.0f));
    }
    else if constexpr (DistortionModel == 1)
    {
        const V u2 = u * u;
        return u * ((u2 + V(70.0f)) * u2 + V(600.0f)) /
               (((u2 * V(0.041666668f) + V(11.0f)) * u2 + V(270.0f)) * u2 + V(600.0f));
    }
    else
    {
        using std::abs;
        const V a = u * V(0.2857143f);
        const V b = a * (abs(a) - V(2.0f));
        return b * (abs(b) - V(2.0f));
    }
}

/**
 * One pass of the ladder on the drive u0 (the zero-delay solution of the feedback,
 * exact without the saturator): S is what the last stage gives from its states alone,
 * v the saturated, normalised input of the first stage, then four trapezoidal one-pole
 * stages. Answers the pass's output mixed by the row.
 */
template <int DistortionModel, class V>
V xpanderLadderPass(V u0, float k, float G, float w, const XPanderRow& row, V& s1, V& s2, V& s3, V& s4) noexcept
{
    const V g(G);
    const V S = V(1.0f - G) * (((g * s1 + s2) * g + s3) * g + s4);
    const V v = xpanderSaturate<DistortionModel>(u0 - V(k) * S) * V(w);
    V e = (v - s1) * g;
    const V y1 = s1 + e;
    s1 = y1 + e;
    e = (y1 - s2) * g;
    const V y2 = s2 + e;
    s2 = y2 + e;
    e = (y2 - s3) * g;
    const V y3 = s3 + e;
    s3 = y3 + e;
    e = (y3 - s4) * g;
    const V y4 = s4 + e;
    s4 = y4 + e;
    return V(row[0]) * v + V(row[1]) * y1 + V(row[2]) * y2 + V(row[3]) * y3 + V(row[4]) * y4;
}

/**
 * The core at one oversampling factor (2 or 4), cutoff approximation and saturator
 * model, all fixed for the life of a voice so that the per-sample code holds no branch
 * on them. No denormal guard of its own: the engine renders with flush-to-zero set.
 * A plain value type for one voice's thread; no allocation.
 */
template <int Oversampling, int CutoffApproximation, int DistortionModel, class T = VSimd<float, 2>>
class XPanderFilter
{
public:
    static_assert(Oversampling == 2 || Oversampling == 4, "the ladder runs two or four times per sample");

    /** k, G and w for a normalised cutoff (at most 0.49 of the host rate) and a resonance 0..1. */
    void updateCoefficients(float cutoff, float rez) noexcept
    {
        const float x = (cutoff * (Oversampling == 2 ? 0.5f : 0.25f)) * 3.1415927f;
        k = rez * 4.1f + 1.0f;
        G = xpanderStageGain<CutoffApproximation>(x);
        w = 1.0f / (k * G * G * G * G + 1.0f);
    }

    /** The saturator of this core, lane by lane. */
    static T saturate(T u) noexcept { return xpanderSaturate<DistortionModel>(u); }

    /**
     * One host-rate sample: the drive ((k + 1)·1.5·c5 makes up for the ladder's loss at
     * DC, the final 2/3 undoes the 1.5), the passes on the held input, the decimation.
     */
    T processSample(const XPanderRow& row, T x) noexcept
    {
        const T u0 = T(((k + 1.0f) * 1.5f) * row[5]) * x;
        const T o1 = pass(u0, row);
        const T o2 = pass(u0, row);
        if constexpr (Oversampling == 2)
        {
            return inputStage.process(o1, o2) * T(0.6666667f);
        }
        else
        {
            const T o3 = pass(u0, row);
            const T o4 = pass(u0, row);
            return decimate(o1, o2, o3, o4) * T(0.6666667f);
        }
    }

    /** Four pass outputs in time order to one host-rate value: two half-band stages in cascade. */
    T decimate(T o1, T o2, T o3, T o4) noexcept
    {
        const T a = inputStage.process(o1, o2);
        const T b = inputStage.process(o3, o4);
        return outputStage.process(a, b);
    }

    /** Silence in the stages and both decimators; the coefficients stay. */
    void clearState() noexcept
    {
        s1 = s2 = s3 = s4 = T(0.0f);
        outputStage.reset();
        inputStage.reset();
    }

    float getK() const noexcept { return k; }
    float getG() const noexcept { return G; }
    float getW() const noexcept { return w; }
    /** State of stage i (1 to 4). */
    T getStage(int i) const noexcept { return i <= 1 ? s1 : (i == 2 ? s2 : (i == 3 ? s3 : s4)); }

private:
    T pass(T u0, const XPanderRow& row) noexcept
    {
        return xpanderLadderPass<DistortionModel>(u0, k, G, w, row, s1, s2, s3, s4);
    }

    T s1 = T(0.0f), s2 = T(0.0f), s3 = T(0.0f), s4 = T(0.0f);
    float k = 1.0f;
    float G = 0.0f;
    float w = 1.0f;
    // At four times the output stage takes the input stage's results at twice the host
    // rate; at two times only the input stage runs.
    Decimator5<T> outputStage;
    Decimator5<T> inputStage;
};

} // namespace Tamber::Dsp
