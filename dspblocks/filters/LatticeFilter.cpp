/*
 * Filters samples in place through a lattice whose delays live in one row of order + 1 floats per
 * state set. setup must come first, because both process methods return at once while there is no
 * state block. They call nextStateSet once per sample, so the channel rotation carries over from
 * one call to the next, and both work on the same rows.
 */
#include "dspblocks/filters/LatticeFilter.h"

#include <algorithm>
#include <cassert>

namespace Fenn::Q7M {

void LatticeFilter::setup(const float* coefficients, std::int64_t order, const float* gain, std::int64_t channels)
{
    assert(order >= 0 && channels >= 1);
    order = std::max<std::int64_t>(order, 0);
    channels = std::max<std::int64_t>(channels, 1);
    coefficients_ = coefficients;
    gain_ = gain;
    if (!states_ || order != order_ || channels != channels_)
    {
        order_ = order;
        channels_ = channels;
        const auto row = static_cast<std::size_t>(order + 1);
        const auto sets = static_cast<std::size_t>(channels);
        // The array form of make_unique zeroes the block, so new states start silent.
        states_ = std::make_unique<float[]>((sets + 2) * row);
        forward_ = states_.get() + sets * row;
        backward_ = forward_ + row;
    }
}

void LatticeFilter::clear() noexcept
{
    if (states_)
        std::fill_n(states_.get(), static_cast<std::size_t>(channels_ * (order_ + 1)), 0.0f);
}

float* LatticeFilter::nextStateSet() noexcept
{
    // The counter moves before use, so two channels take sets 1, 0, 1, 0. Testing with >= also
    // wraps a counter left over from a larger channel count.
    if (channels_ > 1 && ++channel_ >= channels_)
        channel_ = 0;
    return states_.get() + (channels_ > 1 ? channel_ : 0) * (order_ + 1);
}

void LatticeFilter::processAllPole(float* samples, std::int64_t count, std::int64_t stride) noexcept
{
    assert(states_ && gain_ != nullptr && (order_ == 0 || coefficients_ != nullptr));
    if (!states_)
        return;
    const float gain = *gain_;
    const float* k = coefficients_;
    for (std::int64_t n = 0; n < count; ++n)
    {
        float& x = samples[n * stride];
        float* g = nextStateSet();
        float f = x * gain;
        // Runs downwards so that g[m - 1] still holds the previous sample's value when it is read.
        // With order 1, k = 0.5 and gain 1, the input 1, 0 gives 1, -0.5.
        for (std::int64_t m = order_; m >= 1; --m)
        {
            f -= k[m - 1] * g[m - 1];
            g[m] = k[m - 1] * f + g[m - 1];
        }
        g[0] = f;
        x = f;
    }
}

void LatticeFilter::processAllZero(float* samples, std::int64_t count, std::int64_t stride) noexcept
{
    assert(states_ && gain_ != nullptr && (order_ == 0 || coefficients_ != nullptr));
    if (!states_)
        return;
    const float gain = *gain_;
    const float* k = coefficients_;
    float* f = forward_;
    float* b = backward_;
    for (std::int64_t n = 0; n < count; ++n)
    {
        float& x = samples[n * stride];
        float* g = nextStateSet();
        f[0] = b[0] = x;
        for (std::int64_t m = 1; m <= order_; ++m)
        {
            f[m] = f[m - 1] + k[m - 1] * g[m - 1];
            b[m] = k[m - 1] * f[m - 1] + g[m - 1];
            // Stored only after both sums above have used the old delay value.
            g[m - 1] = b[m - 1];
        }
        x = gain * f[order_];
    }
}

} // namespace Fenn::Q7M
