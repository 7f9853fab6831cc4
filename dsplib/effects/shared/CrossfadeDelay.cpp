#include "dsplib/effects/shared/CrossfadeDelay.h"

#include <algorithm>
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

} // namespace Fenn::Q7M
