/*
 * Seeds and steps a per-thread generator, one value at a time or in blocks. Bulk fills load the
 * thread's state once, compute four successive states from it in parallel, and store the last one
 * back, so they continue the same sequence as single draws. The seeding paths force the state odd,
 * and the odd multiplier keeps it odd.
 */
#include "dspblocks/random/RandomSources.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <sys/random.h>

namespace Fenn::Q7M {

namespace RandomDetail {

void seedThisThread() noexcept
{
    std::uint32_t raw = 0;
    ssize_t got = -1;
    // A signal may interrupt the call before it delivers anything, so only that error is retried;
    // another failure or a short read goes to the fallback.
    do
        got = getrandom(&raw, sizeof raw, 0);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof raw))
    {
        // No system source: the state's address still tells threads apart.
        raw = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&threadState) >> 4) * 2654435761u;
    }
    threadState.state = seededRandomState(raw);
    threadState.seeded = true;
}

} // namespace RandomDetail

namespace {

// 48271^k mod 2^23 for k = 1..4: the fill forms step four lanes at once.
constexpr std::uint32_t multiplierPower(int k) noexcept
{
    std::uint32_t m = 1;
    // The product may wrap at 2^32, which leaves the low 23 bits correct because 2^23 divides
    // 2^32.
    for (int i = 0; i < k; ++i)
        m = (m * RandomDetail::multiplier) & RandomDetail::mask;
    return m;
}

constexpr std::uint32_t lanePowers[4] = {multiplierPower(1), multiplierPower(2), multiplierPower(3),
                                         multiplierPower(4)};

template <class Scale>
void fill(float* values, int n, Scale scale) noexcept
{
    if (n <= 0)
        return;
    using RandomDetail::mask;
    std::uint32_t state = threadRandomState();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        std::uint32_t lanes[4];
        for (int k = 0; k < 4; ++k)
            lanes[k] = (state * lanePowers[k]) & mask;
        for (int k = 0; k < 4; ++k)
            values[i + k] = scale(lanes[k]);
        // The fourth lane is the state after four single steps. For n = 6, one block is followed
        // by two single steps.
        state = lanes[3];
    }
    for (; i < n; ++i)
    {
        state = (state * RandomDetail::multiplier) & mask;
        values[i] = scale(state);
    }
    RandomDetail::threadState.state = state;
}

// A 23-bit state fits a float exactly, so the conversion cannot round up to 1.
float unipolarOf(std::uint32_t state) noexcept
{
    return static_cast<float>(state) * 0x1p-23f;
}

float bipolarOf(std::uint32_t state) noexcept
{
    return static_cast<float>(state) * 0x1p-22f - 1.0f;
}

} // namespace

// Reading does not advance the generator: the next draw is one step after the returned state.
std::uint32_t threadRandomState() noexcept
{
    if (!RandomDetail::threadState.seeded)
        RandomDetail::seedThisThread();
    return RandomDetail::threadState.state;
}

void seedThreadRandom(std::uint32_t seed) noexcept
{
    RandomDetail::threadState.state = seededRandomState(seed);
    RandomDetail::threadState.seeded = true;
}

RandomVector4 randomUnipolar4() noexcept
{
    RandomVector4 v;
    fill(v.data(), 4, unipolarOf);
    return v;
}

RandomVector4 randomBipolar4() noexcept
{
    RandomVector4 v;
    fill(v.data(), 4, bipolarOf);
    return v;
}

void fillRandomUnipolar(float* values, int n) noexcept
{
    fill(values, n, unipolarOf);
}

void fillRandomBipolar(float* values, int n) noexcept
{
    fill(values, n, bipolarOf);
}

// Pairs outside the unit circle are redrawn, so the number of steps taken varies from call to
// call. Rejecting s = 0 keeps the logarithm and the division finite, and s below 1 keeps the
// root's argument positive.
float randomGaussianMagnitude(float scale) noexcept
{
    float u = 0.0f, s = 0.0f;
    do
    {
        u = 2.0f * randomUnipolar() - 1.0f;
        const float v = 2.0f * randomUnipolar() - 1.0f;
        s = u * u + v * v;
    } while (s >= 1.0f || s == 0.0f);
    const float r = std::fabs(u * std::sqrt(-2.0f * std::log(s) / s) * scale);
    return r > 1.0f ? randomUnipolar() : r;
}

} // namespace Fenn::Q7M
