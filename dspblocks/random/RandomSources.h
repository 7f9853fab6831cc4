#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

// The library's fast noise source for sound (noise oscillators, random modulation,
// humanising): a 23-bit multiplicative generator, state = state x 48271 mod 2^23,
// whose state lives per thread, so no object is needed and no lock is taken. Each
// thread seeds itself on its first draw from the system's random source (one
// getrandom call, no device object), so that first draw on an audio thread
// allocates nothing. Sequences of different threads are independent and not
// reproducible; objects that want a reproducible sequence embed a SimpleRandom.
// Not for anything but sound.

/** Four successive draws, the first in lane 0. */
using RandomVector4 = std::array<float, 4>;

namespace RandomDetail {

struct ThreadState
{
    std::uint32_t state = 0;
    bool seeded = false;
};

// Initial-exec: the state sits in the static TLS block even when the plug-in is loaded
// with dlopen, so a thread's first access never has the loader allocate its block.
[[gnu::tls_model("initial-exec")]] inline thread_local ThreadState threadState;

inline constexpr std::uint32_t multiplier = 48271u;
inline constexpr std::uint32_t mask = (1u << 23) - 1u;

/** Seeds the calling thread's state from the system's random source. */
void seedThisThread() noexcept;

// GCC's null check misreads this thread's state in optimised, position-dependent builds
// (the sanitizer tests' programs): its address comes from the thread pointer and is never null.
__attribute__((no_sanitize("undefined"))) inline std::uint32_t step() noexcept
{
    ThreadState& t = threadState;
    if (!t.seeded) [[unlikely]]
        seedThisThread();
    t.state = (t.state * multiplier) & mask;
    return t.state;
}

} // namespace RandomDetail

/**
    The state a raw 32-bit seed starts the generator at. Made odd: a seed whose low
    23 bits are 0 would leave the generator at 0 for ever.
*/
constexpr std::uint32_t seededRandomState(std::uint32_t raw) noexcept
{
    return raw | 1u;
}

/** The calling thread's generator state (seeding it first when needed). */
std::uint32_t threadRandomState() noexcept;

/**
    Seeds the calling thread's generator (made odd like every seed); seeding with a
    state read from threadRandomState replays the sequence from there.
*/
void seedThreadRandom(std::uint32_t seed) noexcept;

/** One step, in [0, 1): state x 2^-23. */
inline float randomUnipolar() noexcept
{
    return static_cast<float>(RandomDetail::step()) * 0x1p-23f;
}

/** One step, in [-1, 1): state x 2^-22 - 1. */
inline float randomBipolar() noexcept
{
    return static_cast<float>(RandomDetail::step()) * 0x1p-22f - 1.0f;
}

/** Four successive unipolar steps. */
RandomVector4 randomUnipolar4() noexcept;

/** Four successive bipolar steps. */
RandomVector4 randomBipolar4() noexcept;

/** Writes n successive unipolar values (the values of n randomUnipolar calls); nothing for n <= 0. */
void fillRandomUnipolar(float* values, int n) noexcept;

/** Writes n successive bipolar values (the values of n randomBipolar calls); nothing for n <= 0. */
void fillRandomBipolar(float* values, int n) noexcept;

/**
    |normal deviate| x scale by the polar method; a result above 1 is replaced by a
    fresh unipolar draw, so the value is in [0, 1].
*/
float randomGaussianMagnitude(float scale) noexcept;

} // namespace Fenn::Q7M
