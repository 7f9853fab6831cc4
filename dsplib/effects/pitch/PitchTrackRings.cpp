#include "dsplib/effects/pitch/PitchTrackRings.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

constexpr std::int32_t guard = 2;

// The quarter-rate smoother's states below 1e-8 are noise floor and become 0.
float flushed(float x) noexcept
{
    return std::abs(x) < 1e-8f ? 0.0f : x;
}

// The high-pass states are flushed far lower, only so that they never decay into
// subnormal numbers through a long silence.
float flushedTiny(float x) noexcept
{
    return std::abs(x) < 1e-15f ? 0.0f : x;
}

} // namespace

void PitchTrackRings::setup(float sampleRate, float seconds)
{
    const float samples = std::trunc(seconds * sampleRate);
    fullLength_ = samples >= 8.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 8;
    decimatedLength_ = fullLength_ / 4;
    if (2 * fullLength_ + guard != fullCapacity_)
    {
        fullCapacity_ = 2 * fullLength_ + guard;
        full_ = std::make_unique<float[]>(static_cast<std::size_t>(fullCapacity_));
    }
    if (2 * decimatedLength_ + guard != decimatedCapacity_)
    {
        decimatedCapacity_ = 2 * decimatedLength_ + guard;
        decimated_ = std::make_unique<float[]>(static_cast<std::size_t>(decimatedCapacity_));
    }
    highPass_ = Q7Effect::onePoleCoefficient(25.0f / sampleRate);
    lowPass_ = Q7Effect::onePoleCoefficient(1200.0f / (0.25f * sampleRate));
    clear();
}

void PitchTrackRings::clear() noexcept
{
    if (full_)
        std::fill_n(full_.get(), fullCapacity_, 0.0f);
    if (decimated_)
        std::fill_n(decimated_.get(), decimatedCapacity_, 0.0f);
    fullWrite_ = decimatedWrite_ = 0;
    h1_ = h2_ = d1_ = d2_ = sum_ = 0.0f;
    phase_ = 0;
}

void PitchTrackRings::push(float x) noexcept
{
    // Two one-pole stages taken off the input: a high-pass around 25 Hz.
    h1_ = flushedTiny(h1_ + (x - h1_) * highPass_);
    h2_ = flushedTiny(h2_ + (x - h1_ - h2_) * highPass_);
    const float e = x - h1_ - h2_;
    if (--fullWrite_ < 0)
        fullWrite_ = fullLength_ - 1;
    full_[fullWrite_] = full_[fullWrite_ + fullLength_] = e;

    sum_ += e;
    if (++phase_ == 4)
    {
        phase_ = 0;
        float a = sum_ * 0.25f;
        if (std::abs(sum_) < 1e-8f)
            a = 0.0f;
        sum_ = 0.0f;
        d1_ = flushed(d1_ + (a - d1_) * lowPass_);
        d2_ = flushed(d2_ + (d1_ - d2_) * lowPass_);
        if (--decimatedWrite_ < 0)
            decimatedWrite_ = decimatedLength_ - 1;
        decimated_[decimatedWrite_] = decimated_[decimatedWrite_ + decimatedLength_] = d2_;
    }
}

} // namespace Fenn::Q7M
