#pragma once

#include "dspblocks/filters/SectionDesign.h"

#include <cstdint>

namespace Fenn::Q7M {

/**
    The library's general second-order section. Design calls write a set of target
    coefficients; the smoothed process forms glide a current set towards them by a
    one-pole step of about 10 Hz, so that parameter changes do not click. The same
    record serves as a first-order section, and through SmoothedOnePole as a one-pole
    low-pass or high-pass.

    Coefficients follow y = b0 w + b1 z1 + b2 z2 with w = x - a1 z1 - a2 z2 (direct
    form II, a0 normalised to 1). Every design call takes a reset flag first and the
    sample rate last: with reset the filter jumps to the new response and its states
    are cleared; without it only the targets change.

    A plain value type, allocation-free; owners embed it and call the process forms
    per sample on their audio thread.
*/
class SmoothedBiquad
{
public:
    /** The five coefficients of one set, stored next to each other for the glide. */
    using Coefficients = Tamber::Dsp::SectionCoefficients<float>;

    // Designs. f and the sample rate in Hz; g multiplies the numerator (output gain).

    /** Peaking section; A is the square root of the linear gain at f. */
    void setPeak(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept;
    /** As setPeak, but for processFaded: the old response fades out to dry, the new one in. */
    void setPeakFaded(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept;
    void setLowpass(bool reset, float f, float Q, float g, float sampleRate) noexcept;
    void setHighpass(bool reset, float f, float Q, float g, float sampleRate) noexcept;
    /** Band-pass with 0 dB (times g) at f, whatever Q. */
    void setBandpass(bool reset, float f, float Q, float g, float sampleRate) noexcept;
    void setHighShelf(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept;
    void setLowShelf(bool reset, float f, float A, float Q, float g, float sampleRate) noexcept;
    void setFirstOrderLowpass(bool reset, float f, float sampleRate) noexcept;
    void setFirstOrderHighpass(bool reset, float f, float sampleRate) noexcept;

    /** Recomputes only the glide coefficient. */
    void setSampleRate(float sampleRate) noexcept;
    /** Clears the states and makes the filter use its targets at once. */
    void reset() noexcept;
    /** Glide from the rate (none for a rate that is not positive), then reset(). */
    void setSampleRateAndReset(float sampleRate) noexcept;
    /** Takes another filter's targets and glide; with reset also jumps to them. */
    void copyCoefficients(const SmoothedBiquad& other, bool reset) noexcept;
    /** Moves target b0, b1 and a1 a fraction x of the way towards 1 (reverb damping). */
    void blendFirstOrderTowardUnity(float x) noexcept;
    /** Per-sample change of the fade level of processFaded; the owner picks the fade time. */
    void setFadeRate(float rate) noexcept { fadeRate_ = rate; }

    /** |H| of the target coefficients at x = f / sample rate (curve displays). */
    float magnitudeAt(float x) const noexcept;
    /** As magnitudeAt, from a precomputed cos w and sin w. */
    float magnitudeAtPhasor(float cosW, float sinW) const noexcept;

    const Coefficients& targetCoefficients() const noexcept { return target_; }
    const Coefficients& currentCoefficients() const noexcept { return current_; }
    float glideCoefficient() const noexcept { return glide_; }
    float fadeLevel() const noexcept { return fadeLevel_; }

    // Process forms.

    /** One left sample through the target coefficients. */
    float processUnsmoothed(float x) noexcept { return section(target_, x, leftZ1_, leftZ2_); }

    /** A left and a right sample through the target coefficients. */
    void processStereo(float left, float right, float& outLeft, float& outRight) noexcept
    {
        const float l = section(target_, left, leftZ1_, leftZ2_);
        outRight = section(target_, right, rightZ1_, rightZ2_);
        outLeft = l;
    }

    /** One glide step, then one left sample through the current coefficients. */
    float processSmoothed(float x) noexcept
    {
        stepSmoothing();
        return section(current_, x, leftZ1_, leftZ2_);
    }

    /** One glide step shared by both channels, then the pair through the current coefficients. */
    void processStereoSmoothed(float left, float right, float& outLeft, float& outRight) noexcept
    {
        stepSmoothing();
        const float l = section(current_, left, leftZ1_, leftZ2_);
        outRight = section(current_, right, rightZ1_, rightZ2_);
        outLeft = l;
    }

    float processFirstOrder(float x) noexcept { return firstOrder(target_, x, leftZ1_); }

    float processFirstOrderSmoothed(float x) noexcept
    {
        stepSmoothing();
        return firstOrder(current_, x, leftZ1_);
    }

    void processFirstOrderStereo(float left, float right, float& outLeft, float& outRight) noexcept
    {
        const float l = firstOrder(target_, left, leftZ1_);
        outRight = firstOrder(target_, right, rightZ1_);
        outLeft = l;
    }

    void processFirstOrderStereoSmoothed(float left, float right, float& outLeft, float& outRight) noexcept
    {
        stepSmoothing();
        const float l = firstOrder(current_, left, leftZ1_);
        outRight = firstOrder(current_, right, rightZ1_);
        outLeft = l;
    }

    /** Filters with the current coefficients and mixes against the dry input by the fade level. */
    float processFaded(float x) noexcept;

    /** A first-order all-pass whose coefficient is given per call. */
    float processFirstOrderAllpass(float x, float c) noexcept
    {
        const float h = 1.0f - c;
        const float t = x + h * leftZ1_;
        const float y = leftZ1_ - h * t - 0.05f * x;
        leftZ1_ = t;
        return y;
    }

    /** One glide step of the current coefficients towards the targets, without filtering. */
    void stepSmoothing() noexcept
    {
        current_.b0 += glide_ * (target_.b0 - current_.b0);
        current_.b1 += glide_ * (target_.b1 - current_.b1);
        current_.b2 += glide_ * (target_.b2 - current_.b2);
        current_.a1 += glide_ * (target_.a1 - current_.a1);
        current_.a2 += glide_ * (target_.a2 - current_.a2);
    }

protected:
    float section(const Coefficients& c, float x, float& z1, float& z2) noexcept
    {
        const float w = x - c.a1 * z1 - c.a2 * z2;
        const float y = c.b0 * w + c.b1 * z1 + c.b2 * z2;
        z2 = z1;
        z1 = w;
        intermediate_ = w;
        return y;
    }

    float firstOrder(const Coefficients& c, float x, float& z1) noexcept
    {
        const float w = x - c.a1 * z1;
        const float y = c.b0 * w + c.b1 * z1;
        z1 = w;
        intermediate_ = w;
        return y;
    }

    void applyDesign(bool reset, const Coefficients& designed, float sampleRate) noexcept;

    Coefficients target_;
    Coefficients current_;
    float glide_ = 1.0f;
    std::uint8_t highpass_ = 0; // read by SmoothedOnePole only
    float intermediate_ = 0.0f;
    float leftZ1_ = 0.0f;
    float leftZ2_ = 0.0f;
    float rightZ1_ = 0.0f;
    float rightZ2_ = 0.0f;
    float fadeLevel_ = 1.0f;
    float fadeStep_ = 0.0f;
    float fadeRate_ = 0.0f;
};

} // namespace Fenn::Q7M
