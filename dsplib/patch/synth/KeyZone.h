#pragma once

#include <algorithm>
#include <cstdint>

namespace Fenn::Q7M {

/**
    A key or velocity zone with linear fades at both edges: a patch plays a note at
    the product of its key zone's and velocity zone's gains. The defaults pass every
    value 0..127 at gain 1.
*/
class KeyZone
{
public:
    void setLow(std::int32_t low) noexcept { low_ = low; }
    void setHigh(std::int32_t high) noexcept { high_ = high; }

    /** A fade over the n values above low reaches gain 1 at low + n. */
    void setLowFade(std::int32_t n) noexcept { lowFade_ = 1.0f / static_cast<float>(n + 1); }

    /** A fade over the n values below high reaches gain 1 at high - n. */
    void setHighFade(std::int32_t n) noexcept { highFade_ = 1.0f / static_cast<float>(n + 1); }

    /** 0 outside low..high; inside, the lower of the two fades, at most 1. */
    float gainFor(std::int32_t v) const noexcept
    {
        if (v < low_ || v > high_)
            return 0.0f;
        const float fromLow = static_cast<float>(v - low_ + 1) * lowFade_;
        if (fromLow < 1.0f)
            return fromLow;
        return std::min(static_cast<float>(high_ - v + 1) * highFade_, 1.0f);
    }

    std::int32_t low() const noexcept { return low_; }
    std::int32_t high() const noexcept { return high_; }

private:
    std::int32_t low_ = 0;
    std::int32_t high_ = 127;
    float lowFade_ = 1.0f;
    float highFade_ = 1.0f;
};

} // namespace Fenn::Q7M
