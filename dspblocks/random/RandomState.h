#pragma once

#include <atomic>
#include <cstdint>

namespace Tamber {

// The one pseudo-random generator of the process: noise sources, random LFO
// shapes, random start phases, the preset randomiser and curve displays all
// advance the same 64-bit linear congruential state. It is read and written with
// relaxed atomics and no lock, on any thread (the audio thread included): two
// users racing may repeat or skip a value, which only changes the noise.

/** The state's value at load. */
inline constexpr std::uint64_t randomSeed = 568731;

/** One step of the generator (wrapping at 2^64). */
constexpr std::uint64_t nextRandomState(std::uint64_t state) noexcept
{
    return state * 1664525u + 1013904223u;
}

/** Bits 16 to 31 of a state: the draw, 0 to 65535. */
constexpr std::uint32_t randomBitsOf(std::uint64_t state) noexcept
{
    return (static_cast<std::uint32_t>(state) >> 16) & 0xFFFFu;
}

/** A draw as a unipolar value in [0, 1). */
constexpr float unipolarOf(std::uint32_t bits) noexcept
{
    return static_cast<float>(bits) / 65536.0f;
}

/** A draw as a bipolar value in [-1, 1). */
constexpr float bipolarOf(std::uint32_t bits) noexcept
{
    return (static_cast<float>(bits) - 32768.0f) / 32768.0f;
}

/** The shared state. */
inline std::atomic<std::uint64_t> randomState{randomSeed};

/** Other names of the same state. */
inline std::atomic<std::uint64_t>& sharedRandomState = randomState;
inline std::atomic<std::uint64_t>& globalRandomState = randomState;

/** Advances the shared state one step and answers its low 32 bits, for users that take other bits than the draw. */
inline std::uint32_t nextRandomWord() noexcept
{
    const std::uint64_t next = nextRandomState(randomState.load(std::memory_order_relaxed));
    randomState.store(next, std::memory_order_relaxed);
    return static_cast<std::uint32_t>(next);
}

/** Advances the shared state one step and answers the draw, 0 to 65535. */
inline std::uint32_t nextRandomBits() noexcept
{
    return randomBitsOf(nextRandomWord());
}

/** A unipolar draw from the shared state, in [0, 1). */
inline float nextRandomUnipolar() noexcept
{
    return unipolarOf(nextRandomBits());
}

/** A bipolar draw from the shared state, in [-1, 1). */
inline float nextRandomBipolar() noexcept
{
    return bipolarOf(nextRandomBits());
}

} // namespace Tamber
