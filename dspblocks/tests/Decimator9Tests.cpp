/*
 * Checks the longer half-band stage through impulses, a constant and a Nyquist tone, feeding one
 * pair of samples per output. Its taps are binary fractions, so the comparisons are exact where
 * the shorter stage needs tolerances.
 */
#include "dspblocks/resampling/Decimator9.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Decimator9 = Tamber::Dsp::Decimator9<float>;

namespace {

// Successive outputs for a stream of pairs.
std::vector<float> runDecimator9(const std::vector<std::pair<float, float>>& pairs)
{
    Decimator9 stage;
    std::vector<float> out;
    for (const auto& [a, b] : pairs)
        out.push_back(stage.process(a, b));
    return out;
}

} // namespace

TEST(Decimator9, AnImpulseOnTheEarlierSampleWalksTheOddTapsAndOnTheLaterOneTheCentre)
{
    // Twelve pairs cover the ten odd taps and two more calls that must return 0.
    std::vector<std::pair<float, float>> early(12, {0.0f, 0.0f}), late(12, {0.0f, 0.0f});
    early[0].first = 1.0f;
    late[0].second = 1.0f;
    const auto a = runDecimator9(early);
    const auto b = runDecimator9(late);
    const float taps[] = {Decimator9::c5, Decimator9::c4, Decimator9::c3, Decimator9::c2,
                          Decimator9::c1, Decimator9::c1, Decimator9::c2, Decimator9::c3,
                          Decimator9::c4, Decimator9::c5, 0.0f,           0.0f};
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i], taps[i]) << i << ": the dyadic taps come out exactly";
        // The later impulse is sample 1 and meets centre tap 9 when 2i - 1 = 9, at call 5.
        EXPECT_EQ(b[i], i == 5 ? 0.5f : 0.0f) << i << ": the later sample meets the centre tap only";
    }
}

TEST(Decimator9, TheTapsSumToExactlyOneAndTheFastNyquistToneIsRemoved)
{
    Decimator9 constant, nyquist;
    float y = 0.0f, z = 1.0f;
    // Ten calls are needed before each odd tap has seen a sample. Until then part of the kernel
    // still meets zeros, and the sum may lie above 1 as well as below.
    for (int i = 0; i < 10; ++i)
    {
        y = constant.process(1.0f, 1.0f);
        z = nyquist.process(1.0f, -1.0f);
        if (i < 9)
        {
            EXPECT_NE(y, 1.0f) << i << ": the states are still filling (the step rings around 1)";
        }
    }
    EXPECT_EQ(y, 1.0f) << "0.5 + 2 (c1 + c2 + c3 + c4 + c5) = 1 without rounding";
    EXPECT_EQ(z, 0.0f) << "(+1, -1) pairs are the faster stream's Nyquist tone";
    constant.reset();
    EXPECT_EQ(constant.process(0.0f, 0.0f), 0.0f) << "reset forgets the constant";
}
