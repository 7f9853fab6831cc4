#include "dspblocks/delay/DelayRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Znt::DelayRing;

TEST(DelayRing, TapsReadBackAcrossTheWrapWithLinearWeights)
{
    // A ring of 4 after writing 1..6: it holds 5 6 3 4 and writes next at 2.
    DelayRing<float> ring;
    ring.resize(4);
    for (int k = 1; k <= 6; ++k)
        ring.write(static_cast<float>(k));
    ASSERT_EQ(ring.writeIndex, 2);

    struct Case
    {
        std::int32_t back;
        float fraction;
        float expected;
    };
    // back 1 is the last written (6), weighed against the oldest (3); back 3 pairs the
    // end of the storage with its start (4 and 5).
    const Case cases[] = {{1, 0.0f, 6.0f}, {1, 0.5f, 4.5f}, {2, 0.25f, 5.25f}, {3, 0.5f, 4.5f}, {4, 1.0f, 4.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(ring.tap(c.back, c.fraction), c.expected) << "back " << c.back << ", fraction " << c.fraction;
}

TEST(DelayRing, ResizeKeepsWhatRemainsUnlessTheLengthStaysAndAlwaysWritesAtZero)
{
    DelayRing<float> ring;
    ring.resize(3);
    ring.write(1.0f);
    ring.write(2.0f);

    ring.resize(5); // grown: old samples kept, new ones silent
    EXPECT_EQ(ring.samples, (std::vector<float>{1.0f, 2.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ring.writeIndex, 0);

    ring.write(7.0f);
    ring.resize(5); // the same length: silence
    EXPECT_EQ(ring.samples, std::vector<float>(5, 0.0f));
    EXPECT_EQ(ring.writeIndex, 0);
}
