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
        // The polynomials in u² split into halves of u⁴, which are summed in parallel.
        const V u2 = u * u;
        const V u4 = u2 * u2;
        return u * ((u2 + V(378.0f)) * u4 + (V(17325.0f) * u2 + V(135135.0f))) /
               ((V(28.0f) * u2 + V(3150.0f)) * u4 + (V(62370.0f) * u2 + V(135135.0f)));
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
 * The saturator's output and that output times scale. Model 0 shares one numerator and
 * denominator between the two and multiplies scale·u into the numerator, so scale·z
 * waits on the division alone and not on a multiply after it.
 */
template <int DistortionModel, class V>
__attribute__((always_inline)) inline V xpanderSaturateScaled(V u, V scale, V& scaled) noexcept
{
    if constexpr (DistortionModel == 0)
    {
        const V u2 = u * u;
        const V u4 = u2 * u2;
        const V numerator = (u2 + V(378.0f)) * u4 + (V(17325.0f) * u2 + V(135135.0f));
        const V denominator = (V(28.0f) * u2 + V(3150.0f)) * u4 + (V(62370.0f) * u2 + V(135135.0f));
        scaled = ((scale * u) * numerator) / denominator;
        return u * numerator / denominator;
    }
    else
    {
        const V z = xpanderSaturate<DistortionModel>(u);
        scaled = scale * z;
        return z;
    }
}

/**
 * The gains of one ladder pass for the feedback k, the stage gain G and the input
 * normalisation w, laid out so that a pass is short from one saturator to the next:
 * with a = 1 − G every stage y = s + G·(in − s) is a·s + G·in, so each stage output and
 * each new state 2y − s is a sum over the old states plus a multiple of the saturator's
 * output, and none waits for the stage before it.
 */
struct XPanderLadderGains
{
    float w = 1.0f;
    // k·(1 − G)·(G³, G², G, 1): the feedback of the last stage from the states alone.
    float f1 = 0.0f, f2 = 0.0f, f3 = 0.0f, f4 = 0.0f;
    // The stage outputs: a, G·a, G²·a, G³·a on the states, G·w to G⁴·w on the saturator's output.
    float a = 1.0f, ga = 0.0f, g2a = 0.0f, g3a = 0.0f;
    float gw1 = 0.0f, gw2 = 0.0f, gw3 = 0.0f, gw4 = 0.0f;
    // The new states: 2a − 1 and twice the others.
    float b = 1.0f, gb = 0.0f, g2b = 0.0f, g3b = 0.0f;
    float hw1 = 0.0f, hw2 = 0.0f, hw3 = 0.0f, hw4 = 0.0f;
    // The next pass's feedback from the old states and the saturator's output.
    float e1 = 0.0f, e2 = 0.0f, e3 = 0.0f, e4 = 0.0f, ez = 0.0f;

    static XPanderLadderGains of(float k, float G, float w) noexcept
    {
        XPanderLadderGains q;
        const float G2 = G * G;
        const float G3 = G2 * G;
        const float G4 = G3 * G;
        const float loss = k * (1.0f - G);
        q.w = w;
        q.f1 = loss * G3;
        q.f2 = loss * G2;
        q.f3 = loss * G;
        q.f4 = loss;
        q.a = 1.0f - G;
        q.ga = G * q.a;
        q.g2a = G2 * q.a;
        q.g3a = G3 * q.a;
        q.gw1 = G * w;
        q.gw2 = G2 * w;
        q.gw3 = G3 * w;
        q.gw4 = G4 * w;
        q.b = 2.0f * q.a - 1.0f;
        q.gb = 2.0f * q.ga;
        q.g2b = 2.0f * q.g2a;
        q.g3b = 2.0f * q.g3a;
        q.hw1 = 2.0f * q.gw1;
        q.hw2 = 2.0f * q.gw2;
        q.hw3 = 2.0f * q.gw3;
        q.hw4 = 2.0f * q.gw4;
        q.e1 = ((q.f1 * q.b + q.f2 * q.gb) + (q.f3 * q.g2b + q.f4 * q.g3b));
        q.e2 = (q.f2 * q.b + q.f3 * q.gb) + q.f4 * q.g2b;
        q.e3 = q.f3 * q.b + q.f4 * q.gb;
        q.e4 = q.f4 * q.b;
        q.ez = (q.f1 * q.hw1 + q.f2 * q.hw2) + (q.f3 * q.hw3 + q.f4 * q.hw4);
        return q;
    }
};

/**
 * A mode row folded into the gains of a pass: since each stage output is a sum over the
 * old states and the saturator's output, so is the row's mix of them, m1·s1 + … + m4·s4
 * + mz·z, and a pass needs five products for its output rather than twenty. drive is
 * the gain from the host input to the ladder's drive u0.
 */
struct XPanderMix
{
    float m1 = 0.0f, m2 = 0.0f, m3 = 0.0f, m4 = 0.0f, mz = 0.0f;
    float drive = 0.0f;

    static XPanderMix of(const XPanderLadderGains& q, const XPanderRow& row, float drive) noexcept
    {
        XPanderMix m;
        m.m1 = (row[1] * q.a + row[2] * q.ga) + (row[3] * q.g2a + row[4] * q.g3a);
        m.m2 = (row[2] * q.a + row[3] * q.ga) + row[4] * q.g2a;
        m.m3 = row[3] * q.a + row[4] * q.ga;
        m.m4 = row[4] * q.a;
        m.mz = ((row[0] * q.w + row[1] * q.gw1) + (row[2] * q.gw2 + row[3] * q.gw3)) + row[4] * q.gw4;
        m.drive = drive;
        return m;
    }
};

/** The feedback k·(what the last stage gives from the states alone). */
template <class V>
V xpanderFeedback(const XPanderLadderGains& q, V s1, V s2, V s3, V s4) noexcept
{
    return (V(q.f1) * s1 + V(q.f2) * s2) + (V(q.f3) * s3 + V(q.f4) * s4);
}

/**
 * The pass on the saturator's input u. The next pass's feedback comes back in two
 * parts, that of the old states (ready early) and the saturator's share, so that from
 * one saturator to the next there is one subtraction, (u0 − fromStates) − share.
 * Inlined, so that the states stay in registers from pass to pass.
 */
template <int DistortionModel, class V>
__attribute__((always_inline)) inline V xpanderLadderPass(V u, const XPanderLadderGains& q, const XPanderMix& mix,
                                                          V& s1, V& s2, V& s3, V& s4, V& fromStates, V& share) noexcept
{
    const V z = xpanderSaturateScaled<DistortionModel>(u, V(q.ez), share);
    fromStates = (V(q.e1) * s1 + V(q.e2) * s2) + (V(q.e3) * s3 + V(q.e4) * s4);
    const V out = ((V(mix.m1) * s1 + V(mix.m2) * s2) + (V(mix.m3) * s3 + V(mix.m4) * s4)) + V(mix.mz) * z;
    const V n1 = V(q.b) * s1 + V(q.hw1) * z;
    const V n2 = (V(q.b) * s2 + V(q.gb) * s1) + V(q.hw2) * z;
    const V n3 = (V(q.b) * s3 + (V(q.gb) * s2 + V(q.g2b) * s1)) + V(q.hw3) * z;
    const V n4 = ((V(q.b) * s4 + V(q.gb) * s3) + (V(q.g2b) * s2 + V(q.g3b) * s1)) + V(q.hw4) * z;
    s1 = n1;
    s2 = n2;
    s3 = n3;
    s4 = n4;
    return out;
}

/**
 * One pass of the ladder on the drive u0 (the zero-delay solution of the feedback,
 * exact without the saturator): the feedback from the states alone, the saturated
 * input of the first stage (normalised by w), then four trapezoidal one-pole stages.
 * Answers the pass's output mixed by the row.
 */
template <int DistortionModel, class V>
V xpanderLadderPass(V u0, const XPanderLadderGains& q, const XPanderRow& row, V& s1, V& s2, V& s3, V& s4) noexcept
{
    V fromStates, share;
    return xpanderLadderPass<DistortionModel>(u0 - xpanderFeedback(q, s1, s2, s3, s4), q, XPanderMix::of(q, row, 0.0f),
                                              s1, s2, s3, s4, fromStates, share);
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
        gains = XPanderLadderGains::of(k, G, w);
        fromStates = xpanderFeedback(gains, s1, s2, s3, s4);
        share = T(0.0f);
    }

    /** The saturator of this core, lane by lane. */
    static T saturate(T u) noexcept { return xpanderSaturate<DistortionModel>(u); }

    /**
     * One host-rate sample: the drive ((k + 1)·1.5·c5 makes up for the ladder's loss at
     * DC, the final 2/3 undoes the 1.5), the passes on the held input, the decimation.
     */
    T processSample(const XPanderRow& row, T x) noexcept { return processSample(mixFor(row), x); }

    /** The row folded into the present coefficients, for processSample while neither changes. */
    XPanderMix mixFor(const XPanderRow& row) const noexcept
    {
        return XPanderMix::of(gains, row, ((k + 1.0f) * 1.5f) * row[5]);
    }

    /** One host-rate sample with a row folded by mixFor at the present coefficients. */
    T processSample(const XPanderMix& mix, T x) noexcept
    {
        const T u0 = T(mix.drive) * x;
        // The feedback is carried from pass to pass and on to the next sample (new
        // coefficients take it from the states again).
        const T o1 = pass(u0, mix);
        const T o2 = pass(u0, mix);
        if constexpr (Oversampling == 2)
        {
            return inputStage.process(o1, o2) * T(0.6666667f);
        }
        else
        {
            const T o3 = pass(u0, mix);
            const T o4 = pass(u0, mix);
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
        fromStates = share = T(0.0f);
        outputStage.reset();
        inputStage.reset();
    }

    float getK() const noexcept { return k; }
    float getG() const noexcept { return G; }
    float getW() const noexcept { return w; }
    /** State of stage i (1 to 4). */
    T getStage(int i) const noexcept { return i <= 1 ? s1 : (i == 2 ? s2 : (i == 3 ? s3 : s4)); }

private:
    T pass(T u0, const XPanderMix& mix) noexcept
    {
        return xpanderLadderPass<DistortionModel>((u0 - fromStates) - share, gains, mix, s1, s2, s3, s4, fromStates,
                                                  share);
    }

    T s1 = T(0.0f), s2 = T(0.0f), s3 = T(0.0f), s4 = T(0.0f);
    // The next pass's feedback k·(last stage from the states alone), in its two parts.
    T fromStates = T(0.0f), share = T(0.0f);
    float k = 1.0f;
    float G = 0.0f;
    float w = 1.0f;
    XPanderLadderGains gains = XPanderLadderGains::of(1.0f, 0.0f, 1.0f);
    // At four times the output stage takes the input stage's results at twice the host
    // rate; at two times only the input stage runs.
    Decimator5<T> outputStage;
    Decimator5<T> inputStage;
};

} // namespace Tamber::Dsp
