#include "dspblocks/oscillators/MinimumPhaseImpulseTable.h"

#include <cstddef>

#include "dspblocks/oscillators/ConstantTrig.h"

namespace Fenn::Q7M {

namespace {

// The impulse at whole samples: a minimum-phase low-pass near the Nyquist frequency,
// most of its energy in the first five samples and a decaying alternating tail.
constexpr double wholeSamples[minimumPhaseImpulseTaps] = {
    0.0,       0.008204,   0.2383,    0.7953,     0.1084,    -0.3116,    0.2929,     -0.2306,
    0.1716,    -0.1252,    0.09063,   -0.06551,   0.04738,   -0.03435,   0.02499,    -0.01825,
    0.0134,    -0.009869,  0.007273,  -0.005344,  0.00394,   -0.002887,  0.002072,   -0.00144,
    0.0009593, -0.0006048, 0.0003529, -0.0001808, 0.0000699, -0.0000079, -0.0000121, 0.0000027};

// Between whole samples the impulse is their band-limited interpolation, a sinc under a
// Lanczos window of this half-width (in samples); the width puts the peak where the
// impulse's continuous form has it.
constexpr double windowHalfWidth = 11.23;

constexpr std::int32_t maxDistance = minimumPhaseImpulseTaps - 1;

/** The trigonometry the interpolation needs, built from a few hundred sines: the
    distance from whole sample m to the point n + p / 64 is k + p / 64 with k = n - m,
    so sin(pi (k + p / 64)) = (-1)^k sin(pi p / 64), and the window's sine comes from
    sin and cos of its whole and fractional parts. */
struct Trig
{
    double fraction[minimumPhaseImpulsePhases] = {};          // sin(pi p / 64)
    double windowFractionSin[minimumPhaseImpulsePhases] = {}; // sin(pi p / (64 w))
    double windowFractionCos[minimumPhaseImpulsePhases] = {};
    double windowWholeSin[2 * maxDistance + 1] = {}; // sin(pi k / w), k = -31..31
    double windowWholeCos[2 * maxDistance + 1] = {};
};

constexpr Trig makeTrig()
{
    Trig t;
    for (std::int32_t p = 0; p < minimumPhaseImpulsePhases; ++p)
    {
        const double f = static_cast<double>(p) / minimumPhaseImpulsePhases;
        t.fraction[p] = constantSine(constantPi * f);
        t.windowFractionSin[p] = constantSine(constantPi * f / windowHalfWidth);
        t.windowFractionCos[p] = constantCosine(constantPi * f / windowHalfWidth);
    }
    for (std::int32_t k = -maxDistance; k <= maxDistance; ++k)
    {
        t.windowWholeSin[k + maxDistance] = constantSine(constantPi * k / windowHalfWidth);
        t.windowWholeCos[k + maxDistance] = constantCosine(constantPi * k / windowHalfWidth);
    }
    return t;
}

/** The windowed sinc at distance k + p / 64. */
constexpr double windowedSinc(const Trig& t, std::int32_t k, std::int32_t p)
{
    const double x = static_cast<double>(k) + static_cast<double>(p) / minimumPhaseImpulsePhases;
    if (x <= -windowHalfWidth || x >= windowHalfWidth)
        return 0.0;
    if (p == 0)
        return k == 0 ? 1.0 : 0.0; // whole samples are the impulse's own values, exactly
    const double sine = (k % 2 == 0 ? 1.0 : -1.0) * t.fraction[p];
    const double windowSine = t.windowWholeSin[k + maxDistance] * t.windowFractionCos[p] +
                              t.windowWholeCos[k + maxDistance] * t.windowFractionSin[p];
    const double y = x / windowHalfWidth;
    return sine / (constantPi * x) * (windowSine / (constantPi * y));
}

constexpr std::array<float, minimumPhaseImpulseSize> makeMinimumPhaseTable()
{
    const Trig trig = makeTrig();
    std::array<float, minimumPhaseImpulseSize> entries{};
    for (std::int32_t p = 0; p < minimumPhaseImpulsePhases; ++p)
    {
        double taps[minimumPhaseImpulseTaps] = {};
        double total = 0.0;
        for (std::int32_t n = 0; n < minimumPhaseImpulseTaps; ++n)
        {
            for (std::int32_t m = 0; m < minimumPhaseImpulseTaps; ++m)
                taps[n] += wholeSamples[m] * windowedSinc(trig, n - m, p);
            total += taps[n];
        }
        // The window leaves the sums a little off 1; every position is brought back to it.
        for (std::int32_t n = 0; n < minimumPhaseImpulseTaps; ++n)
            entries[static_cast<std::size_t>(p + minimumPhaseImpulsePhases * n)] = static_cast<float>(taps[n] / total);
    }
    entries[minimumPhaseImpulseSize - 1] = 0.0f;
    return entries;
}

} // namespace

constinit const std::array<float, minimumPhaseImpulseSize> minimumPhaseImpulseTable = makeMinimumPhaseTable();

} // namespace Fenn::Q7M
