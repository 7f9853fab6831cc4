/*
 * Designs second-order and first-order filter sections and holds them in two coefficient sets. The
 * design methods compute in double precision and hand the result to applyDesign, which writes
 * target_ and the glide rate. The audio side runs on current_, which takes over target_ at once on
 * a reset, or at the silent point of the fade in processFaded. The magnitude queries read target_,
 * so they describe the latest design even while current_ still differs from it.
 */
#include "dsplib/effects/shared/SmoothedBiquad.h"

#include "dsplib/core/Q7Effect.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace Fenn::Q7M {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

struct Angle
{
    double s;
    double c;
};

// Turns a frequency into sine and cosine of its angle per sample: f at a quarter of sampleRate
// gives s = 1 and c = 0. The rate must not be zero.
Angle angleOf(float f, float sampleRate)
{
    const double w = twoPi * static_cast<double>(f) / static_cast<double>(sampleRate);
    return {std::sin(w), std::cos(w)};
}

// Dividing by a0 lets the section assume a leading denominator term of 1. The gain g scales the
// feedforward terms alone, so it changes the level without moving the poles.
SmoothedBiquad::Coefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2, double g)
{
    SmoothedBiquad::Coefficients c;
    c.b0 = static_cast<float>(b0 * g / a0);
    c.b1 = static_cast<float>(b1 * g / a0);
    c.b2 = static_cast<float>(b2 * g / a0);
    c.a1 = static_cast<float>(a1 / a0);
    c.a2 = static_cast<float>(a2 / a0);
    return c;
}

// A multiplies alpha above and divides it below, so the gain at f is A squared times g: A = 2
// gives 4, about 12 dB, and A = 1 leaves a flat g. A and Q must be nonzero.
SmoothedBiquad::Coefficients peakCoefficients(float f, float A, float Q, float g, float sampleRate)
{
    const auto [s, c] = angleOf(f, sampleRate);
    const double alpha = s / (2.0 * Q);
    const double a = A;
    return normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a, g);
}

// One pole and one zero. At f = sampleRate / 4, v equals quarter, a1 is 0, and the lowpass becomes
// the mean of two neighbouring samples (b0 = b1 = 0.5).
SmoothedBiquad::Coefficients firstOrderCoefficients(float f, float sampleRate, bool highpass)
{
    const double v = std::numbers::pi * static_cast<double>(f) / static_cast<double>(sampleRate);
    const double quarter = std::numbers::pi / 4.0;
    const double a1 = -std::sin(quarter - v) / std::sin(quarter + v);
    SmoothedBiquad::Coefficients c;
    c.a1 = static_cast<float>(a1);
    c.a2 = 0.0f;
    c.b2 = 0.0f;
    if (highpass)
    {
        // This scale gives unity gain at half the sampling rate, and b1 = -b0 blocks DC
        // completely.
        c.b0 = static_cast<float>((1.0 - a1) / 2.0);
        c.b1 = -c.b0;
    }
    else
    {
        // This scale gives unity gain at DC, since b0 + b1 equals 1 + a1.
        c.b0 = static_cast<float>((1.0 + a1) / 2.0);
        c.b1 = c.b0;
    }
    return c;
}

} // namespace

void SmoothedBiquad::applyDesign(bool reset, const Coefficients& designed, float sampleRate) noexcept
{
    // The target must be stored before the reset below, which copies it into current_.
    target_ = designed;
    setSampleRate(sampleRate);
    if (reset)
        this->reset();
}

void SmoothedBiquad::setPeak(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    applyDesign(reset, peakCoefficients(f, A, Q, g, sampleRate), sampleRate);
}

// Without a reset, current_ keeps the old response and only target_ changes here; processFaded
// makes the swap once the level has fallen to zero.
void SmoothedBiquad::setPeakFaded(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    applyDesign(reset, peakCoefficients(f, A, Q, g, sampleRate), sampleRate);
    if (reset)
    {
        // applyDesign has already made the new response current, so it is heard at full level with
        // no fade.
        fadeLevel_ = 1.0f;
        fadeStep_ = 0.0f;
    }
    else if (fadeLevel_ == 1.0f)
    {
        // The exact comparison with 1 holds because processFaded stores exactly 1 when a fade
        // ends. A fade under way keeps its direction.
        fadeStep_ = -fadeRate_;
    }
}

// The gain is g at DC and Q times g at f. With f = sampleRate / 4, Q = 0.5 and g = 1, alpha is 1
// and a0 is 2, giving b = 0.25, 0.5, 0.25 and a1 = a2 = 0.
void SmoothedBiquad::setLowpass(bool reset, float f, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    const double alpha = s / (2.0 * Q);
    const double b = (1.0 - c) / 2.0;
    applyDesign(reset, normalised(b, 1.0 - c, b, 1.0 + alpha, -2.0 * c, 1.0 - alpha, g), sampleRate);
}

// Mirror of the lowpass: the feedforward terms sum to zero, which blocks DC, and the gain is g at
// half the sampling rate.
void SmoothedBiquad::setHighpass(bool reset, float f, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    const double alpha = s / (2.0 * Q);
    const double b = (1.0 + c) / 2.0;
    applyDesign(reset, normalised(b, -(1.0 + c), b, 1.0 + alpha, -2.0 * c, 1.0 - alpha, g), sampleRate);
}

// The gain at f is g whatever Q is, so Q sets the width alone; DC and half the sampling rate are
// nulled.
void SmoothedBiquad::setBandpass(bool reset, float f, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    const double alpha = s / (2.0 * Q);
    applyDesign(reset, normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha, g), sampleRate);
}

// The gain is g at DC and rises to A squared times g at half the sampling rate. A must be positive
// and Q nonzero.
void SmoothedBiquad::setHighShelf(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    const double a = A;
    const double beta = std::sqrt(a) * s / Q;
    const double a0 = (a + 1.0) - (a - 1.0) * c + beta;
    applyDesign(reset,
                normalised(a * ((a + 1.0) + (a - 1.0) * c + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                           a * ((a + 1.0) + (a - 1.0) * c - beta), a0, 2.0 * ((a - 1.0) - (a + 1.0) * c),
                           (a + 1.0) - (a - 1.0) * c - beta, g),
                sampleRate);
}

// The high shelf mirrored: A squared times g at DC, falling to g at half the sampling rate.
void SmoothedBiquad::setLowShelf(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    const double a = A;
    const double beta = std::sqrt(a) * s / Q;
    const double a0 = (a + 1.0) + (a - 1.0) * c + beta;
    applyDesign(reset,
                normalised(a * ((a + 1.0) - (a - 1.0) * c + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                           a * ((a + 1.0) - (a - 1.0) * c - beta), a0, -2.0 * ((a - 1.0) + (a + 1.0) * c),
                           (a + 1.0) + (a - 1.0) * c - beta, g),
                sampleRate);
}

void SmoothedBiquad::setFirstOrderLowpass(bool reset, float f, float sampleRate) noexcept
{
    applyDesign(reset, firstOrderCoefficients(f, sampleRate, false), sampleRate);
}

void SmoothedBiquad::setFirstOrderHighpass(bool reset, float f, float sampleRate) noexcept
{
    applyDesign(reset, firstOrderCoefficients(f, sampleRate, true), sampleRate);
}

void SmoothedBiquad::setSampleRate(float sampleRate) noexcept
{
    glide_ = Q7Effect::onePoleCoefficient(10.0f / sampleRate);
}

void SmoothedBiquad::reset() noexcept
{
    leftZ1_ = leftZ2_ = rightZ1_ = rightZ2_ = 0.0f;
    current_ = target_;
}

void SmoothedBiquad::setSampleRateAndReset(float sampleRate) noexcept
{
    // A rate of zero or below never reaches the division in setSampleRate.
    if (sampleRate > 0.0f)
        setSampleRate(sampleRate);
    else
        glide_ = 1.0f;
    reset();
}

// Takes the other filter's design, not its signal states or its current_; without reset this
// filter keeps running from its own.
void SmoothedBiquad::copyCoefficients(const SmoothedBiquad& other, bool reset) noexcept
{
    target_ = other.target_;
    glide_ = other.glide_;
    if (reset)
        this->reset();
}

// At x = 1 numerator and denominator become equal and cancel to a plain pass-through. For a
// first-order lowpass the DC gain stays 1 on the way: b0 = b1 = 0.5, a1 = 0 at x = 0.5 become
// 0.75, 0.75 and 0.5. It works on target_ in place, so repeated calls add up, and b2 and a2 must
// already be zero.
void SmoothedBiquad::blendFirstOrderTowardUnity(float x) noexcept
{
    target_.b0 = target_.b0 * (1.0f - x) + x;
    target_.b1 = target_.b1 * (1.0f - x) + x;
    target_.a1 = target_.a1 * (1.0f - x) + x;
}

// x is in cycles per sample, so 0.5 is half the sampling rate.
float SmoothedBiquad::magnitudeAt(float x) const noexcept
{
    const double w = twoPi * static_cast<double>(x);
    return magnitudeAtPhasor(static_cast<float>(std::cos(w)), static_cast<float>(std::sin(w)));
}

// The cosine and sine must belong to one angle, as squaring z1 gives the second delay only for a
// phasor of length 1.
float SmoothedBiquad::magnitudeAtPhasor(float cosW, float sinW) const noexcept
{
    // e^(-jw) and e^(-2jw) from the phasor.
    const std::complex<double> z1(cosW, -static_cast<double>(sinW));
    const std::complex<double> z2 = z1 * z1;
    const auto& c = target_;
    const std::complex<double> numerator = static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1
                                           + static_cast<double>(c.b2) * z2;
    const std::complex<double> denominator = 1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z2;
    return static_cast<float>(std::abs(numerator) / std::abs(denominator));
}

// Crossfades between the dry input and the filter, one sample per call, on the left channel's
// states. The section runs even at level 0, so its states follow the input throughout the fade.
float SmoothedBiquad::processFaded(float x) noexcept
{
    fadeLevel_ += fadeStep_;
    if (fadeLevel_ <= 0.0f)
    {
        // Silent point of the fade: swap to the new response, keeping the states.
        fadeLevel_ = 0.0f;
        fadeStep_ = fadeRate_;
        current_ = target_;
    }
    else if (fadeLevel_ > 1.0f)
    {
        fadeLevel_ = 1.0f;
        fadeStep_ = 0.0f;
    }
    const float y = section(current_, x, leftZ1_, leftZ2_);
    return (1.0f - fadeLevel_) * x + fadeLevel_ * y;
}

} // namespace Fenn::Q7M
