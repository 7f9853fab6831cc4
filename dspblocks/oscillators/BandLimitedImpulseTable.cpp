#include "dspblocks/oscillators/BandLimitedImpulseTable.h"

#include <cstddef>

#include "dspblocks/oscillators/ConstantTrig.h"

namespace Fenn::Q7M {

namespace {

// The impulse over its 16-sample window as a cosine series with a period of 16 samples:
// term m is the impulse's spectrum at m / 16 of the sample rate. Flat (within about
// 2.5 %) up to 6/16, rolling off through 7/16 to 9/16 and nothing above, so that its
// sampled versions alias by less than 1e-5 whatever the sub-sample position. The
// constant term times 16 is the step height each position sums to.
constexpr double harmonics[] = {0.060944063, 0.127754891, 0.123210797, 0.125455427, 0.125897400,
                                0.123214258, 0.125260248, 0.076602541, 0.018793626, 0.001078801};

constexpr std::array<float, bandLimitedImpulseSize> makeTable()
{
    std::array<float, bandLimitedImpulseSize> entries{};
    for (std::int32_t k = 1; k < bandLimitedImpulseSize - 2; ++k)
    {
        const double t = (static_cast<double>(k) - 511.5) / 64.0;
        double sum = 0.0;
        for (std::size_t m = 0; m < std::size(harmonics); ++m)
            sum += harmonics[m] * constantCosine(constantPi * static_cast<double>(m) * t / 8.0);
        entries[static_cast<std::size_t>(k)] = static_cast<float>(sum);
    }
    // The window's ends, where the series has faded to a few 1e-8, are exactly 0.
    entries[0] = 0.0f;
    entries[bandLimitedImpulseSize - 2] = 0.0f;
    entries[bandLimitedImpulseSize - 1] = 0.0f;
    return entries;
}

} // namespace

constinit const std::array<float, bandLimitedImpulseSize> bandLimitedImpulseTable = makeTable();

} // namespace Fenn::Q7M
