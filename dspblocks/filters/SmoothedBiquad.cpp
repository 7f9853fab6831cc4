/*
 * Turns filter settings into the coefficient sets that the process forms run. The designs are
 * computed in double precision, narrowed to float and handed to applyDesign, which writes the
 * target set and the glide coefficient. The current set then follows gradually through
 * stepSmoothing, at once through reset, or in one swap at the silent point of processFaded.
 * Magnitude queries read the targets, so they show the response a glide is heading for.
 */
#include "dspblocks/filters/SmoothedBiquad.h"

#include "dspblocks/filters/OnePoleCoefficient.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace Fenn::Q7M {

namespace {

namespace Recipes = Tamber::Dsp;

constexpr double twoPi = 2.0 * std::numbers::pi;

// Sine and cosine of the design angle, in double precision.
struct Angle
{
    double s;
    double c;
};

// At low cutoffs the cosine lies so close to 1 that single precision would round away much of the
// difference. A quarter of the rate gives s = 1 and c = 0, up to rounding.
Angle angleOf(float f, float sampleRate)
{
    const double w = twoPi * static_cast<double>(f) / static_cast<double>(sampleRate);
    return {std::sin(w), std::cos(w)};
}

SmoothedBiquad::Coefficients inSinglePrecision(const Recipes::SectionCoefficients<double>& c)
{
    return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2), static_cast<float>(c.a1),
            static_cast<float>(c.a2)};
}

// A cookbook design normalised in double precision with the output gain g, stored as floats.
SmoothedBiquad::Coefficients stored(const Recipes::SectionDesign<double>& design, double g)
{
    return inSinglePrecision(design.normalised(g));
}

SmoothedBiquad::Coefficients peakCoefficients(float f, float A, float Q, float g, float sampleRate)
{
    const auto [s, c] = angleOf(f, sampleRate);
    return stored(Recipes::cookbookPeak(c, s / (2.0 * Q), static_cast<double>(A)), g);
}

SmoothedBiquad::Coefficients firstOrderCoefficients(float f, float sampleRate, bool highpass)
{
    const double v = std::numbers::pi * static_cast<double>(f) / static_cast<double>(sampleRate);
    const auto cut = Recipes::firstOrderCut(Recipes::firstOrderPole(v), highpass);
    SmoothedBiquad::Coefficients c;
    c.b0 = static_cast<float>(cut.b0);
    c.b1 = static_cast<float>(cut.b1);
    c.b2 = 0.0f;
    // The section subtracts a1 times its state, so the pole goes in negated: a pole at 0.9 gives
    // a1 = -0.9 and w = x + 0.9 z1.
    c.a1 = static_cast<float>(-cut.pole);
    c.a2 = 0.0f;
    return c;
}

// Shelves take beta = sqrt(A) sin w / Q.
double shelfBeta(float A, float Q, double s)
{
    return std::sqrt(static_cast<double>(A)) * s / Q;
}

} // namespace

void SmoothedBiquad::applyDesign(bool reset, const Coefficients& designed, float sampleRate) noexcept
{
    // The targets must be written before the reset below, which copies them into the current set.
    target_ = designed;
    setSampleRate(sampleRate);
    if (reset)
        this->reset();
}

void SmoothedBiquad::setPeak(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    applyDesign(reset, peakCoefficients(f, A, Q, g, sampleRate), sampleRate);
}

void SmoothedBiquad::setPeakFaded(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    applyDesign(reset, peakCoefficients(f, A, Q, g, sampleRate), sampleRate);
    if (reset)
    {
        fadeLevel_ = 1.0f;
        fadeStep_ = 0.0f;
    }
    else if (fadeLevel_ == 1.0f)
    {
        // Starts the fade-out; processFaded takes up the new targets when the level reaches 0.
        // With a fade rate of 0, the default, the level stays at 1 and that swap does not happen.
        fadeStep_ = -fadeRate_;
    }
}

void SmoothedBiquad::setLowpass(bool reset, float f, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    applyDesign(reset, stored(Recipes::cookbookLowPass(c, s / (2.0 * Q)), g), sampleRate);
}

void SmoothedBiquad::setHighpass(bool reset, float f, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    applyDesign(reset, stored(Recipes::cookbookHighPass(c, s / (2.0 * Q)), g), sampleRate);
}

void SmoothedBiquad::setBandpass(bool reset, float f, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    applyDesign(reset, stored(Recipes::cookbookBandPass(c, s / (2.0 * Q)), g), sampleRate);
}

void SmoothedBiquad::setHighShelf(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    applyDesign(reset, stored(Recipes::cookbookHighShelf(c, static_cast<double>(A), shelfBeta(A, Q, s)), g),
                sampleRate);
}

void SmoothedBiquad::setLowShelf(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept
{
    const auto [s, c] = angleOf(f, sampleRate);
    applyDesign(reset, stored(Recipes::cookbookLowShelf(c, static_cast<double>(A), shelfBeta(A, Q, s)), g), sampleRate);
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
    glide_ = onePoleCoefficient(10.0f / sampleRate);
}

void SmoothedBiquad::reset() noexcept
{
    leftZ1_ = leftZ2_ = rightZ1_ = rightZ2_ = 0.0f;
    current_ = target_;
}

void SmoothedBiquad::setSampleRateAndReset(float sampleRate) noexcept
{
    // A rate of 0 would divide by zero in setSampleRate; a glide of 1 makes a smoothing step land
    // on the target. A NaN rate fails this comparison and also gets 1.
    if (sampleRate > 0.0f)
        setSampleRate(sampleRate);
    else
        glide_ = 1.0f;
    reset();
}

void SmoothedBiquad::copyCoefficients(const SmoothedBiquad& other, bool reset) noexcept
{
    // The current set, the states and the fade stay this filter's own, so without reset it glides
    // from where it stands.
    target_ = other.target_;
    glide_ = other.glide_;
    if (reset)
        this->reset();
}

void SmoothedBiquad::blendFirstOrderTowardUnity(float x) noexcept
{
    // At x = 1 the first-order numerator and denominator both become 1 + z^-1 and cancel to unity
    // gain; at x = 0.5 an a1 of -0.8 moves to 0.1.
    target_.b0 = target_.b0 * (1.0f - x) + x;
    target_.b1 = target_.b1 * (1.0f - x) + x;
    target_.a1 = target_.a1 * (1.0f - x) + x;
}

float SmoothedBiquad::magnitudeAt(float x) const noexcept
{
    const double w = twoPi * static_cast<double>(x);
    return magnitudeAtPhasor(static_cast<float>(std::cos(w)), static_cast<float>(std::sin(w)));
}

float SmoothedBiquad::magnitudeAtPhasor(float cosW, float sinW) const noexcept
{
    // e^(-jw) from the phasor.
    const std::complex<double> z1(cosW, -static_cast<double>(sinW));
    return static_cast<float>(Tamber::Dsp::magnitudeAt(target_, z1));
}

float SmoothedBiquad::processFaded(float x) noexcept
{
    // With a fade rate of 0.25, a fade from full level runs 0.75, 0.5, 0.25, 0, then climbs back
    // to 1; the next sample reaches 1.25, is held at 1 and stops the fade.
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
    // The section runs even at level 0, so its states keep following the input while only the dry
    // signal is heard.
    const float y = section(current_, x, leftZ1_, leftZ2_);
    return (1.0f - fadeLevel_) * x + fadeLevel_ * y;
}

} // namespace Fenn::Q7M
