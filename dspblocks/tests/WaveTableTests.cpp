/*
 * Checks one stored cycle through its raw entries and through the interpolating lookup, whose
 * phase counts whole cycles.
 */
#include "dspblocks/oscillators/WaveTable.h"

#include <gtest/gtest.h>

#include <algorithm>

using Fenn::Q7M::WaveTable;

TEST(WaveTable, OneCycleRunsFromZeroDownToMinusOneAndUpToPlusOne)
{
    const struct
    {
        float phase;
        float value;
        const char* why;
    } cases[] = {
        {0.0f, 0.0f, "the cycle starts at 0"},
        {0.25f, -1.0f, "a quarter is the trough"},
        {0.5f, 0.0f, "the half crosses 0"},
        {0.75f, 1.0f, "three quarters is the crest, where the tremolo gain is 1"},
        {1.0f, 0.0f, "a whole cycle wraps to the start"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WaveTable::lookup(c.phase), c.value, 2e-6f) << c.why;
}

TEST(WaveTable, ItsPeaksOvershootOneByAboutFourTenThousandths)
{
    const float* entries = WaveTable::entries();
    // The range stops before the guard entry at index size, which is checked by itself below.
    const auto [low, high] = std::minmax_element(entries, entries + WaveTable::size);
    EXPECT_NEAR(*high, 1.0004f, 1e-4f);
    EXPECT_NEAR(*low, -1.0004f, 1e-4f);
    EXPECT_EQ(entries[WaveTable::size], entries[0]) << "the guard repeats the start";
}

TEST(WaveTable, LookupsInterpolateBetweenNeighboursAndWrapWholeCycles)
{
    const float* entries = WaveTable::entries();
    // Phase 0.10005 falls at entry 1000.5, so the result is the mean of the two neighbours.
    EXPECT_FLOAT_EQ(WaveTable::lookup(0.10005f), 0.5f * (entries[1000] + entries[1001]));
    EXPECT_NEAR(WaveTable::lookup(1.3f), WaveTable::lookup(0.3f), 1e-5f);
    // A negative phase wraps upwards: -0.7 + 1 = 0.3. The tolerance covers the float rounding of
    // the phases.
    EXPECT_NEAR(WaveTable::lookup(-0.7f), WaveTable::lookup(0.3f), 1e-5f);
}
