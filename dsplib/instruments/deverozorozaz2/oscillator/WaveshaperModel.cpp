/*
 * Shapes a skewed triangle through a morphing curve, a first wavefolder, a low-pass and a second
 * wavefolder, then crossfades the result with a sine made from a plain triangle. The curves and
 * folds are tables computed once and shared read-only by all instances. init sets the rate that
 * setParameters needs, setParameters writes the targets, and render glides the current values
 * towards them. The first setParameters of a note copies the targets directly, because init leaves
 * the current values alone.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/WaveshaperModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModelSineTable.h"

namespace Fenn::Q7M {

namespace {

constexpr std::int32_t curvePoints = 257;
constexpr std::int32_t foldPoints = 515;
// Entry 255 is the fold's zero point, leaving 255 entries below it and 259 above.
constexpr std::int32_t foldCentre = 255;

/** The half of a morph curve for x >= 0; every curve is odd. */
double morphHalf(std::int32_t k, double x)
{
    switch (k)
    {
    case 0:
    {
        // A steep S with a plateau at 0.5: 0.3701 at 1/16, 0.6299 at 15/16.
        const double u = 2.0 * x - 1.0;
        // The absolute value is needed because pow with a fractional exponent gives NaN for a
        // negative base; the sign is put back in the next line.
        const double s = std::pow(std::fabs(u), 10.094);
        return 0.5 + 0.5 * (u < 0.0 ? -s : s);
    }
    case 1:
    {
        // A milder S: 0.1609 at 1/16, 1/3 at 1/4, 0.8391 at 15/16.
        const double u = 2.0 * x - 1.0;
        const double u2 = u * u;
        // The coefficients add up to 1, so the curve meets 0 at x = 0 and 1 at x = 1, and its
        // mirrored half joins without a jump.
        return 0.5 + 0.5 * u * (0.80535 + u2 * (-0.80453 + u2 * 0.99918));
    }
    case 2: return x;
    case 3:
    {
        // A fold back to 0 at 1: 0.2744 at 1/4, 0.7587 at 1/2, its peak about 0.89 near 0.66.
        const double x2 = x * x;
        return x * (0.7333937 + x2 * (6.9883661 + x2 * (-19.7436758 + x2 * (19.1090260 + x2 * -7.0871100))));
    }
    // Three quarters of a sine cycle: it peaks at x = 1/3, crosses zero at 2/3 and ends at -1.
    default: return std::sin(1.5 * 3.14159265358979 * x);
    }
}

/** Monotone cubic (Fritsch-Carlson) through knots; extremes get a flat top, crossings keep their slope. */
double monotoneCubic(const double* xs, const double* ys, std::size_t count, double x)
{
    std::size_t i = 0;
    // Stops at the last segment, so i + 1 is a valid knot even when x lies beyond the end; the
    // clamp on t then holds the end value.
    while (i + 2 < count && x > xs[i + 1])
        ++i;
    auto secant = [&](std::size_t j) { return (ys[j + 1] - ys[j]) / (xs[j + 1] - xs[j]); };
    auto slope = [&](std::size_t j) {
        if (j == 0)
            return secant(0);
        if (j + 1 == count)
            return secant(count - 2);
        const double a = secant(j - 1), b = secant(j);
        // The harmonic mean leans towards the flatter neighbour, so secants of 1 and 3 give 1.5.
        // The zero case also avoids dividing by a flat secant.
        return a * b <= 0.0 ? 0.0 : 2.0 / (1.0 / a + 1.0 / b);
    };
    const double h = xs[i + 1] - xs[i];
    const double t = std::clamp((x - xs[i]) / h, 0.0, 1.0);
    const double t2 = t * t, t3 = t2 * t;
    // In the first fold at x = 8, halfway to the knot (16, 0.779), the start slope adds 0.097 and
    // the end value 0.390, giving 0.487. The slope at the knot is zero, so the peak does not
    // overshoot.
    return (2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h * slope(i) + (-2 * t3 + 3 * t2) * ys[i + 1] +
           (t3 - t2) * h * slope(i + 1);
}

struct Tables
{
    std::array<std::array<float, curvePoints>, 5> curves{};
    std::array<std::array<float, foldPoints>, 2> folds{};

    Tables()
    {
        for (std::int32_t k = 0; k < 5; ++k)
            for (std::int32_t i = 0; i < curvePoints; ++i)
            {
                // Entry 128 is x = 0 and entry 256 is x = 1, the extra point that interpolation
                // from entry 255 needs.
                const double x = -1.0 + i / 128.0;
                const double y = x < 0.0 ? -morphHalf(k, -x) : morphHalf(k, x);
                // Kept on the 16-bit grid the curves are defined on.
                const double q = std::clamp(std::round(y * 32768.0), -32768.0, 32767.0) / 32768.0;
                // The grid has no +1, so a full positive value is stored as 32767/32768 while -1
                // is exact.
                curves[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = static_cast<float>(q);
            }
        // Knots above the centre: rippling folds, the first climbing to 1, the second to -1.
        static const double x1[] = {0, 16, 32, 46, 60, 80, 106, 149, 256, 257, 259};
        static const double y1[] = {0, 0.779, 0, -0.516, 0, 0.692, 0.364, 0.831, 0.99807, 1.0, 1.0};
        static const double x2[] = {0, 15, 28, 45, 60, 74, 85, 101, 122, 135, 145, 256, 258, 259};
        static const double y2[] = {0, 0.64, 0, -0.665, 0, 0.611, 0, -0.693, 0, 0.568, 0, -1.0, -1.00137, -1.00137};
        for (std::int32_t e = 0; e <= foldPoints - 1 - foldCentre; ++e)
        {
            const double a = monotoneCubic(x1, y1, std::size(x1), e);
            const double b = monotoneCubic(x2, y2, std::size(x2), e);
            folds[0][static_cast<std::size_t>(foldCentre + e)] = static_cast<float>(a);
            folds[1][static_cast<std::size_t>(foldCentre + e)] = static_cast<float>(b);
            // The side below the centre is shorter, so the mirror image stops at entry 0 while the
            // positive side runs on to entry 514.
            if (e <= foldCentre)
            {
                folds[0][static_cast<std::size_t>(foldCentre - e)] = static_cast<float>(-a);
                folds[1][static_cast<std::size_t>(foldCentre - e)] = static_cast<float>(-b);
            }
        }
    }
};

const Tables& tables()
{
    // A function-local static is built on first use, so it is complete even if another static
    // initialiser asks for it early.
    static const Tables built;
    return built;
}

// Built when the library loads, never first on an audio thread.
[[maybe_unused]] const Tables& loaded = tables();

float readFold(const std::array<float, foldPoints>& table, float x) noexcept
{
    // The upper limit of 513 keeps the neighbour at i + 1 on the last entry, 514.
    const float j = std::clamp((x + 0.5f) * 512.0f, 0.0f, static_cast<float>(foldPoints - 2));
    const auto i = static_cast<std::int32_t>(j);
    const float t = j - static_cast<float>(i);
    return table[static_cast<std::size_t>(i)] +
           (table[static_cast<std::size_t>(i) + 1] - table[static_cast<std::size_t>(i)]) * t;
}

} // namespace

float WaveshaperModel::curve(std::int32_t k, std::int32_t i) noexcept
{
    // Nothing is range-checked: k must be 0..4 and i 0..256.
    return tables().curves[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
}

float WaveshaperModel::fold(std::int32_t which, std::int32_t i) noexcept
{
    // which counts from 1, so 1 is the fold before the low-pass and 2 the one after it.
    return tables().folds[static_cast<std::size_t>(which - 1)][static_cast<std::size_t>(i)];
}

void WaveshaperModel::init(float sampleRate, float initialPhase) noexcept
{
    rate = sampleRate;
    // Both triangles start at the same phase and advance by the same increment, so the sine stays
    // aligned with the shaped signal.
    skewed.reset(initialPhase);
    plain.reset(initialPhase);
    smoothing = Q7Effect::onePoleCoefficient(20.0f / rate);
    lp = 0.0f;
    tick = 1;
}

void WaveshaperModel::setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6,
                                    float pitch) noexcept
{
    const float r0 = pitch / rate;
    // m grows from 3 at the centred p2 to 5.5 at either end, so a more skewed triangle starts
    // fading at a lower pitch.
    const float m = 5.0f * std::fabs(p2 - 0.5f) + 3.0f;
    // Fades that remove the shaping as the pitch approaches the Nyquist frequency.
    const float o = std::clamp(1.0f - (m * r0 - 1.0f / 32.0f) / 0.46875f, 0.0f, 1.0f);
    // At 2400 Hz, 48 kHz and p2 = 0.5, m r0 is 0.15: o is 0.747 and its cube 0.42, while q is
    // 0.109 and its cube about 0.001. The folds are thus almost gone while the morph keeps 42 % of
    // its travel.
    const float q = std::clamp(1.0f - (3.0f * m * r0 - 1.0f / 24.0f) / 0.45833334f, 0.0f, 1.0f);
    const float q3 = q * q * q;
    // A full fade leads to the middle of the range, the straight-line curve 2. The factor just
    // under 4 keeps the curve index at 3 or less, so that k + 1 exists.
    target.morph = (o * o * o * (p1 - 0.5f) + 0.5f) * 3.9999f;
    // The drive stays within 0.03..0.49, so a curve value in -1..1 lands inside the fold table
    // without reaching its clamp.
    target.driveA = 0.46f * p3 * q3 + 0.03f;
    target.driveB = 0.46f * p5 * q3 + 0.03f;
    target.mix = p6 * p6;
    target.corner = 0.49f * p2 + 0.5f;
    target.lowpass = Q7Effect::onePoleCoefficient(100.0f * std::pow(200.0f, p4) / rate);
    if (first)
        current = target;
    // Makes the next render take a smoothing step at once instead of waiting out the group of four
    // samples.
    tick = 1;
}

float WaveshaperModel::render(float frequency) noexcept
{
    if (--tick <= 0)
    {
        tick = 4;
        current.morph += (target.morph - current.morph) * smoothing;
        current.driveA += (target.driveA - current.driveA) * smoothing;
        current.driveB += (target.driveB - current.driveB) * smoothing;
        current.mix += (target.mix - current.mix) * smoothing;
        current.corner += (target.corner - current.corner) * smoothing;
        current.lowpass += (target.lowpass - current.lowpass) * smoothing;
    }
    const float d = std::clamp(frequency / rate, 1e-6f, 0.25f);
    // Keeps each slope of the triangle at least two samples long. Because d is at most 0.25, the
    // lower bound cannot pass the upper one, which std::clamp requires.
    current.corner = std::clamp(current.corner, 2.0f * d, 1.0f - 2.0f * d);
    const float a = skewed.step(d, current.corner);
    const float b = plain.step(d);

    const Tables& t = tables();
    // An a of 0.5 gives j = 191.5, halfway between entries 191 and 192. The top limit keeps i + 1
    // within the 257 points.
    const float j = std::clamp(127.0f * a + 128.0f, 0.0f, 255.999f);
    const auto i = static_cast<std::int32_t>(j) & 255;
    const float u = j - static_cast<float>(static_cast<std::int32_t>(j));
    const float morph = std::clamp(current.morph, 0.0f, 3.9999f);
    const auto k = static_cast<std::int32_t>(morph);
    const float v = morph - static_cast<float>(k);
    const auto& lower = t.curves[static_cast<std::size_t>(k)];
    const auto& upper = t.curves[static_cast<std::size_t>(k + 1)];
    const auto at = static_cast<std::size_t>(i);
    const float yl = lower[at] + (lower[at + 1] - lower[at]) * u;
    const float yu = upper[at] + (upper[at + 1] - upper[at]) * u;
    // A morph of 2.25 mixes three quarters of curve 2 with one quarter of curve 3.
    const float y = yl + (yu - yl) * v;

    const float folded = readFold(t.folds[0], y * current.driveA);
    // Filtering between the folds limits the harmonics that the second one folds again; lp carries
    // over from sample to sample.
    lp += (folded - lp) * current.lowpass;
    const float z = readFold(t.folds[1], lp * current.driveB);
    // -sin(pi/2 b): the quarter-scaled triangle through the sine table.
    const float s = ModelSineTable::at((0.25f * b + 0.5f) * static_cast<float>(ModelSineTable::size));
    // At mix 0 only the sine is heard, at 1 only the folded signal.
    return ((z - s) * current.mix + s) * 0.7f;
}

} // namespace Fenn::Q7M
