#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A tiny 16-bit linear congruential generator, state = state x 13709 + 13849
    mod 2^16, embedded in objects that want the same noise sequence every time
    (two generators with the same seed give the same values). For sound only.
    Used on the thread that runs its owner.
*/
class SimpleRandom
{
public:
    /** Seed 1234. */
    SimpleRandom() noexcept = default;

    /** Starts at the low 16 bits of seed. */
    explicit SimpleRandom(std::uint32_t seed) noexcept : state_(static_cast<std::uint16_t>(seed)) {}

    /** Restarts at the low 16 bits of seed. */
    void setSeed(std::uint32_t seed) noexcept { state_ = static_cast<std::uint16_t>(seed); }

    /** One step; the new state, 0..65535. */
    std::uint16_t next() noexcept
    {
        state_ = static_cast<std::uint16_t>(state_ * multiplier_ + increment_);
        return state_;
    }

    /** One step as state / 65535, in [0, 1] (1 itself included). */
    float nextUnipolar() noexcept { return static_cast<float>(next()) * (1.0f / 65535.0f); }

    /** One step as state x 2 / 65535 - 1, in [-1, 1] (both ends included). */
    float nextBipolar() noexcept { return static_cast<float>(next()) * (2.0f / 65535.0f) - 1.0f; }

private:
    std::uint16_t multiplier_ = 13709;
    std::uint16_t increment_ = 13849;
    std::uint16_t state_ = 1234;
};

} // namespace Fenn::Q7M
