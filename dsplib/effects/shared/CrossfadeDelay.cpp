#include "dsplib/effects/shared/CrossfadeDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace Fenn::Q7M {

void CrossfadeDelay::setup(float sampleRate, float seconds)
{
    const double samples = std::trunc(static_cast<double>(seconds) * static_cast<double>(sampleRate));
    // A request beyond what an int counts (or NaN) gives no line rather than a wrapped size.
    const bool valid = samples > 0.0 && samples <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
    length_ = valid ? static_cast<std::int32_t>(samples) : 0;
    if (length_ > 0 && length_ != capacity_)
    {
        buffer_ = std::make_unique<float[]>(static_cast<std::size_t>(length_));
        capacity_ = length_;
    }
    if (length_ > 0)
        std::fill_n(buffer_.get(), length_, 0.0f);
    writeIndex_ = 0;
    // The first process call starts a crossfade at once (see clear).
    position_ = 1.0f;
    step_ = sampleRate > 0.0f ? 1.0f / (sampleRate * 0.02f) : 1.0f;
    currentDelay_ = targetDelay_;
}

void CrossfadeDelay::clear() noexcept
{
    if (buffer_)
        std::fill_n(buffer_.get(), capacity_, 0.0f);
    // A full position makes the next sample begin a crossfade towards the delay it
    // asks for; a position of 0 would hold the old tap for 20 ms before fading.
    position_ = 1.0f;
    currentDelay_ = targetDelay_;
}

float CrossfadeDelay::tap(float delay) const noexcept
{
    // Held within the line: a longer delay would wrap once and still read outside it.
    const float limit = static_cast<float>(length_ - 1);
    const float d = delay >= 0.0f ? std::min(delay, limit) : 0.0f;
    auto index = static_cast<std::int32_t>(static_cast<float>(writeIndex_) - d);
    if (index < 0)
        index += capacity_;
    return buffer_[static_cast<std::size_t>(index)];
}

float CrossfadeDelay::process(float x, float delaySamples) noexcept
{
    if (length_ <= 0)
        return 0.0f;
    assert(writeIndex_ >= 0 && writeIndex_ < length_);

    targetDelay_ = delaySamples;
    position_ += step_;
    if (position_ > 1.0f)
    {
        position_ = 0.0f;
        previousDelay_ = currentDelay_;
        currentDelay_ = delaySamples;
    }
    buffer_[static_cast<std::size_t>(writeIndex_)] = x;
    float out;
    if (previousDelay_ == currentDelay_)
    {
        // Settled: both taps read the same sample, and a zero delay reads x itself
        // (the write index is exact in a float below 2^24). The fade's arithmetic
        // stays, so the samples do not change.
        const float t = currentDelay_ == 0.0f && length_ <= (1 << 24) ? x : tap(currentDelay_);
        out = (1.0f - position_) * t + position_ * t;
    }
    else
        out = (1.0f - position_) * tap(previousDelay_) + position_ * tap(currentDelay_);
    if (++writeIndex_ >= length_)
        writeIndex_ = 0;
    return out;
}

} // namespace Fenn::Q7M
