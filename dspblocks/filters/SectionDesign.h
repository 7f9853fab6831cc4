#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace Tamber::Dsp {

// The coefficient designs of every second-order section in the code base: the
// engine's BiquadFilter and the library's SmoothedBiquad and EQBand take their
// designs from here and keep their own process forms.
//
// A design is the rational transfer function of one section,
//     H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2),
// left unnormalised so that each section divides it out the way its numerics
// expect. The recipes are written for one precision each caller picks (T); the
// angle terms (sine, cosine, tangent of the frequency) come from the caller too,
// because the sections compute them at different precisions and their outputs
// must stay bit for bit what they were.
//
// Three families, by where the frequency warping is done:
// - bilinear: from the prewarped K = tan(pi f / fs), the classic table of
//   shelves, cuts, band-pass, notch and peak (gain as V = 10^(|dB| / 20));
// - cookbook: from sin w and cos w of w = 2 pi f / fs, with alpha = sin w / (2 Q)
//   and, for shelves, beta = sqrt(A) sin w / Q;
// - pole-first: the pole pair is placed first and the numerator follows from the
//   gain wanted at DC, Nyquist or the centre (the equaliser's cuts and bell).

/** Normalised coefficients (a0 = 1) of one section, in the order b0, b1, b2, a1, a2. */
template <class T>
struct SectionCoefficients
{
    T b0 = T(1);
    T b1 = T(0);
    T b2 = T(0);
    T a1 = T(0);
    T a2 = T(0);

    bool operator==(const SectionCoefficients&) const = default;
};

/** An unnormalised design: numerator b, denominator a. */
template <class T>
struct SectionDesign
{
    T b0, b1, b2;
    T a0, a1, a2;

    /** The reciprocal response (a cut made from the boost of the same size). */
    constexpr SectionDesign inverted() const noexcept { return {a0, a1, a2, b0, b1, b2}; }

    /** Divided by a0, the numerator times gain; for y = b0 x + ... - a1 y1 - a2 y2. */
    SectionCoefficients<T> normalised(T gain = T(1)) const noexcept
    {
        return {b0 * gain / a0, b1 * gain / a0, b2 * gain / a0, a1 / a0, a2 / a0};
    }

    /** Multiplied by 1 / a0 (one division per design; the engine's biquad). */
    SectionCoefficients<T> normalisedByReciprocal() const noexcept
    {
        const T scale = T(1) / a0;
        return {b0 * scale, b1 * scale, b2 * scale, a1 * scale, a2 * scale};
    }

    /** Divided by a0 with the feedback terms negated: for y = b0 x + ... + a1 y1 + a2 y2. */
    SectionCoefficients<T> normalisedFeedbackAdded() const noexcept
    {
        return {b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0};
    }

    /** Each term rounded to F first, then divided by a0 rounded to F, in F. */
    template <class F>
    SectionCoefficients<F> normalisedAfterRounding() const noexcept
    {
        const F f0 = static_cast<F>(a0);
        return {static_cast<F>(b0) / f0, static_cast<F>(b1) / f0, static_cast<F>(b2) / f0, static_cast<F>(a1) / f0,
                static_cast<F>(a2) / f0};
    }
};

/** A first-order low-pass or high-pass: y = b0 x + b1 x1 + pole y1. */
template <class T>
struct FirstOrderDesign
{
    T b0, b1;
    T pole;
};

/** |H| of normalised coefficients (feedback subtracted) at z^-1 = z1, in double precision. */
template <class T>
double magnitudeAt(const SectionCoefficients<T>& c, std::complex<double> z1) noexcept
{
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> numerator =
        static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1 + static_cast<double>(c.b2) * z2;
    const std::complex<double> denominator = 1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z2;
    return std::abs(numerator) / std::abs(denominator);
}

// Bilinear family ----------------------------------------------------------------------

/**
 * tan(pi x) for x = f / fs by one division of two short polynomials, for designs
 * that move at audio or control rate: x (3 - 4x^2) / (1 - pi x^2 (1.5 - x^2)). It
 * reads about 4.5 % low near 0 and stays finite up to Nyquist (46.8 at x = 0.499,
 * where the tangent is 318), so fast-moving cutoffs land a little lower than asked.
 */
template <class T>
T fastPrewarp(T x) noexcept
{
    const T x2 = x * x;
    return x * (T(3) - T(4) * x2) / (T(1) - T(3.1415927f) * x2 * (T(1.5f) - x2));
}

/** The terms every bilinear recipe shares. */
template <class T>
struct BilinearTerms
{
    T K;     // tan(pi f / fs)
    T K2;    // K^2
    T Kq;    // K / Q
    T V;     // linear gain of |dB|
    T sqrtV; // its square root (shelves)
    bool boost;

    /** The terms for f / fs, quality and gain in dB; everything in T. */
    static BilinearTerms of(T normalisedFrequency, T q, T gainDb) noexcept
    {
        return ofPrewarped(std::tan(normalisedFrequency * T(3.1415927f)), q, gainDb);
    }

    /** The terms for a prewarped K computed elsewhere (fastPrewarp), quality and gain in dB. */
    static BilinearTerms ofPrewarped(T prewarped, T q, T gainDb) noexcept
    {
        BilinearTerms t;
        t.K = prewarped;
        t.V = std::exp(std::fabs(gainDb) * T(0.115129255f));
        t.sqrtV = std::sqrt(t.V);
        t.K2 = t.K * t.K;
        t.Kq = t.K / q;
        t.boost = gainDb >= T(0);
        return t;
    }

    /** The shared denominator of the pass, notch and boost designs. */
    SectionDesign<T> withPoles(T b0, T b1, T b2) const noexcept
    {
        return {b0, b1, b2, T(1) + Kq + K2, T(2) * (K2 - T(1)), T(1) - Kq + K2};
    }
};

template <class T>
SectionDesign<T> bilinearLowPass(const BilinearTerms<T>& t) noexcept
{
    return t.withPoles(t.K2, T(2) * t.K2, t.K2);
}

template <class T>
SectionDesign<T> bilinearHighPass(const BilinearTerms<T>& t) noexcept
{
    return t.withPoles(T(1), T(-2), T(1));
}

/** Band-pass with 0 dB at the centre. */
template <class T>
SectionDesign<T> bilinearBandPass(const BilinearTerms<T>& t) noexcept
{
    return t.withPoles(t.Kq, T(0), -t.Kq);
}

template <class T>
SectionDesign<T> bilinearNotch(const BilinearTerms<T>& t) noexcept
{
    return t.withPoles(T(1) + t.K2, T(2) * (t.K2 - T(1)), T(1) + t.K2);
}

/** Peak; a cut is the reciprocal of the boost of the same size. */
template <class T>
SectionDesign<T> bilinearPeak(const BilinearTerms<T>& t) noexcept
{
    const auto boost = t.withPoles(T(1) + t.V * t.Kq + t.K2, T(2) * (t.K2 - T(1)), T(1) - t.V * t.Kq + t.K2);
    return t.boost ? boost : boost.inverted();
}

template <class T>
SectionDesign<T> bilinearLowShelf(const BilinearTerms<T>& t) noexcept
{
    const auto boost =
        t.withPoles(T(1) + t.sqrtV * t.Kq + t.V * t.K2, T(2) * (t.V * t.K2 - T(1)), T(1) - t.sqrtV * t.Kq + t.V * t.K2);
    return t.boost ? boost : boost.inverted();
}

template <class T>
SectionDesign<T> bilinearHighShelf(const BilinearTerms<T>& t) noexcept
{
    const auto boost = t.withPoles(t.V + t.sqrtV * t.Kq + t.K2, T(2) * (t.K2 - t.V), t.V - t.sqrtV * t.Kq + t.K2);
    return t.boost ? boost : boost.inverted();
}

// Cookbook family ----------------------------------------------------------------------

template <class T>
SectionDesign<T> cookbookLowPass(T cosW, T alpha) noexcept
{
    const T b = (T(1) - cosW) / T(2);
    return {b, T(1) - cosW, b, T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

template <class T>
SectionDesign<T> cookbookHighPass(T cosW, T alpha) noexcept
{
    const T b = (T(1) + cosW) / T(2);
    return {b, -(T(1) + cosW), b, T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

/** Band-pass with 0 dB at the centre, whatever Q. */
template <class T>
SectionDesign<T> cookbookBandPass(T cosW, T alpha) noexcept
{
    return {alpha, T(0), -alpha, T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

/** Peak; A is the square root of the linear gain at the centre. */
template <class T>
SectionDesign<T> cookbookPeak(T cosW, T alpha, T A) noexcept
{
    return {T(1) + alpha * A, T(-2) * cosW, T(1) - alpha * A, T(1) + alpha / A, T(-2) * cosW, T(1) - alpha / A};
}

template <class T>
SectionDesign<T> cookbookLowShelf(T cosW, T A, T beta) noexcept
{
    return {A * ((A + T(1)) - (A - T(1)) * cosW + beta), T(2) * A * ((A - T(1)) - (A + T(1)) * cosW),
            A * ((A + T(1)) - (A - T(1)) * cosW - beta), (A + T(1)) + (A - T(1)) * cosW + beta,
            T(-2) * ((A - T(1)) + (A + T(1)) * cosW),    (A + T(1)) + (A - T(1)) * cosW - beta};
}

template <class T>
SectionDesign<T> cookbookHighShelf(T cosW, T A, T beta) noexcept
{
    return {A * ((A + T(1)) + (A - T(1)) * cosW + beta), T(-2) * A * ((A - T(1)) + (A + T(1)) * cosW),
            A * ((A + T(1)) + (A - T(1)) * cosW - beta), (A + T(1)) - (A - T(1)) * cosW + beta,
            T(2) * ((A - T(1)) - (A + T(1)) * cosW),     (A + T(1)) - (A - T(1)) * cosW - beta};
}

// Pole-first family ----------------------------------------------------------------------

/** The pole pair p1, p2 (y = ... + p1 y1 + p2 y2) of the pole-first cuts; r = sin w / Q. */
template <class T>
std::pair<T, T> poleFirstCutPoles(T cosW, T r) noexcept
{
    const T p2 = (r - T(2)) / (r + T(2));
    return {cosW * (T(1) - p2), p2};
}

/** Low-pass with unity gain at DC; r = sin w / Q. */
template <class T>
SectionDesign<T> poleFirstLowPass(T cosW, T r) noexcept
{
    const auto [p1, p2] = poleFirstCutPoles(cosW, r);
    const T b = (T(1) - p1 - p2) / T(4);
    return {b, T(2) * b, b, T(1), -p1, -p2};
}

/** High-pass with unity gain at Nyquist; r = sin w / Q. */
template <class T>
SectionDesign<T> poleFirstHighPass(T cosW, T r) noexcept
{
    const auto [p1, p2] = poleFirstCutPoles(cosW, r);
    const T b = (T(1) + p1 - p2) / T(4);
    return {b, T(-2) * b, b, T(1), -p1, -p2};
}

/**
 * Bell of linear gain G at the centre, unity far from it; s = sin(w / 2) / Q. A cut
 * narrows its poles by G, so boost and cut of one size mirror each other.
 */
template <class T>
SectionDesign<T> poleFirstBell(T cosW, T s, T G) noexcept
{
    const T p2 = G > T(1) ? (s - T(1)) / (s + T(1)) : (s - G) / (s + G);
    const T p1 = cosW * (T(1) - p2);
    const T K = (G - T(1)) * (T(1) + p2) / T(2);
    return {T(1) + K, -p1, -(K + p2), T(1), -p1, -p2};
}

// First order ---------------------------------------------------------------------------

/** The pole of a first-order cut at v = pi f / fs, from the sines about pi / 4. */
inline double firstOrderPole(double v) noexcept
{
    constexpr double quarter = std::numbers::pi / 4.0;
    return std::sin(quarter - v) / std::sin(quarter + v);
}

/** The same pole from cos v and sin v: (1 - tan v) / (1 + tan v). */
template <class T>
T firstOrderPole(T cosV, T sinV) noexcept
{
    return (cosV - sinV) / (cosV + sinV);
}

/** First-order low-pass (unity at DC) or high-pass (unity at Nyquist) around a pole. */
template <class T>
FirstOrderDesign<T> firstOrderCut(T pole, bool highpass) noexcept
{
    if (highpass)
    {
        const T b = (T(1) + pole) / T(2);
        return {b, -b, pole};
    }
    const T b = (T(1) - pole) / T(2);
    return {b, b, pole};
}

} // namespace Tamber::Dsp
