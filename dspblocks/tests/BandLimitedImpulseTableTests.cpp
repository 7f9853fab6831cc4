/*
 * Checks the shared impulse table as data: chosen entries, symmetry, the sum of each position's
 * taps and the places where the curve crosses zero. The table is stored tap after tap, each tap
 * holding 64 positions, and a small accessor turns a position and tap into an index. The remaining
 * tests read the flat array directly where the shape of the whole curve matters.
 */
#include "dspblocks/oscillators/BandLimitedImpulseTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Fenn::Q7M::bandLimitedImpulsePhases;
using Fenn::Q7M::bandLimitedImpulseSize;
using Fenn::Q7M::bandLimitedImpulseTable;
using Fenn::Q7M::bandLimitedImpulseTaps;

namespace {

float entry(int position, int tap)
{
    // With 64 positions per tap, position 0 of tap 7 is entry 448 and position 32 of tap 8 is
    // entry 544.
    return bandLimitedImpulseTable[static_cast<std::size_t>(position + bandLimitedImpulsePhases * tap)];
}

} // namespace

// The oscillators that share the table were voiced with these entries: positions 0 and 32, taps 0 to 15.
TEST(BandLimitedImpulseTable, PositionsZeroAndThirtyTwoHoldTheVoicedEntries)
{
    const struct
    {
        int position;
        float taps[16];
        float tolerance; // half a unit of the last digit the entries were written with
    } rows[] = {
        {0,
         {0.0f, -0.00655f, -0.01542f, 0.02656f, -0.0433f, 0.062f, -0.07967f, 0.09515f, 0.90813f, 0.08057f, -0.0738f,
          0.05938f, -0.04232f, 0.02642f, -0.01575f, -0.00629f},
         6e-5f},
        {32,
         {-0.0011f, -0.0157f, 0.0062f, 0.0039f, -0.0272f, 0.0741f, -0.1769f, 0.6324f, 0.6166f, -0.1784f, 0.0764f,
          -0.0292f, 0.0053f, 0.0053f, -0.0155f, -0.0010f},
         6e-5f},
    };
    for (const auto& row : rows)
        for (int tap = 0; tap < bandLimitedImpulseTaps; ++tap)
            EXPECT_NEAR(entry(row.position, tap), row.taps[tap], row.tolerance)
                << "position " << row.position << ", tap " << tap;

    EXPECT_NEAR(bandLimitedImpulseTable[64], -0.0065478f, 2e-7f);
    EXPECT_NEAR(bandLimitedImpulseTable[448], 0.0951504f, 2e-7f);
}

TEST(BandLimitedImpulseTable, IsASymmetricImpulseWithItsPeakAtTheCentreAndZeroEnds)
{
    ASSERT_EQ(bandLimitedImpulseSize, 1025);
    // The mirror of entry i is entry 1023 - i, because (63 - p) + 64 * (15 - t) = 1023 - (p + 64 *
    // t). The centre thus lies at 511.5, between two equal peaks, and entry 1024 has no partner.
    for (int position = 0; position < bandLimitedImpulsePhases; ++position)
        for (int tap = 0; tap < bandLimitedImpulseTaps; ++tap)
            EXPECT_EQ(entry(position, tap), entry(63 - position, 15 - tap)) << position << ", " << tap;
    EXPECT_EQ(bandLimitedImpulseTable[0], 0.0f);
    EXPECT_EQ(bandLimitedImpulseTable[1023], 0.0f);
    EXPECT_EQ(bandLimitedImpulseTable[1024], 0.0f) << "the closing entry an interpolating read may touch";

    const auto peak = std::max_element(bandLimitedImpulseTable.begin(), bandLimitedImpulseTable.end());
    EXPECT_NEAR(*peak, 0.9081349f, 2e-7f);
    EXPECT_TRUE(peak - bandLimitedImpulseTable.begin() == 511 || peak - bandLimitedImpulseTable.begin() == 512);
}

// A step built from any position settles at the same height: no level flutter with the step's timing.
TEST(BandLimitedImpulseTable, TheSixteenTapsOfEveryPositionSumAlike)
{
    for (int position = 0; position < bandLimitedImpulsePhases; ++position)
    {
        float sum = 0.0f;
        for (int tap = 0; tap < bandLimitedImpulseTaps; ++tap)
            sum += entry(position, tap);
        // The common sum is about 0.9751 rather than 1, so code that builds a step from these taps
        // reaches that height. The window is only 3e-5 wide.
        EXPECT_GE(sum, 0.97509f) << position;
        EXPECT_LE(sum, 0.97512f) << position;
    }
}

TEST(BandLimitedImpulseTable, CrossesZeroFiveTimesOnEachSideThenStaysNegative)
{
    // Crossings as distances from the centre in entries, interpolated linearly.
    std::vector<double> crossings;
    // Only the right half is scanned, since the symmetry test carries the result over to the left.
    // If entry 582 were 0.01 and entry 583 -0.01, the crossing would lie at 582 - 511.5 + 0.5 =
    // 71.
    for (int k = 512; k < 1023; ++k)
    {
        const double a = bandLimitedImpulseTable[static_cast<std::size_t>(k)];
        const double b = bandLimitedImpulseTable[static_cast<std::size_t>(k) + 1];
        if ((a > 0.0) != (b > 0.0) && b != 0.0)
            crossings.push_back(k - 511.5 + a / (a - b));
    }
    const double expected[] = {70.5, 141.3, 212.6, 284.9, 358.6};
    ASSERT_EQ(crossings.size(), std::size(expected));
    for (std::size_t i = 0; i < crossings.size(); ++i)
        EXPECT_NEAR(crossings[i], expected[i], 0.1) << i;
    // Entry 871 is 359.5 from the centre, just past the last crossing at 358.6. The loop stops
    // before entry 1023, which is exactly zero.
    for (int k = 512 + 359; k < 1023; ++k)
        EXPECT_LT(bandLimitedImpulseTable[static_cast<std::size_t>(k)], 0.0f) << k;
}
