/*
 * Feeds pairs of samples to the half-band stage, which returns one output per pair, and checks its
 * kernel through impulses, a constant and a Nyquist tone. The stage remembers earlier pairs, so
 * the position of a call in the stream decides what it returns.
 */
#include "dspblocks/resampling/Decimator5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Decimator5 = Tamber::Dsp::Decimator5<float>;

namespace {

// Successive outputs for a stream of pairs.
std::vector<float> run(const std::vector<std::pair<float, float>>& pairs)
{
    Decimator5 stage;
    std::vector<float> out;
    for (const auto& [a, b] : pairs)
        out.push_back(stage.process(a, b));
    return out;
}

} // namespace

TEST(Decimator5, AnImpulseOnTheEarlierSampleWalksTheOddTapsAndOnTheLaterOneTheCentre)
{
    // Seven pairs cover the six odd taps and one more call that must return 0.
    std::vector<std::pair<float, float>> early(7, {0.0f, 0.0f}), late(7, {0.0f, 0.0f});
    early[0].first = 1.0f;
    late[0].second = 1.0f;
    const auto a = run(early);
    const auto b = run(late);
    const float taps[] = {
        Decimator5::c3, Decimator5::c2, Decimator5::c1, Decimator5::c1, Decimator5::c2, Decimator5::c3, 0.0f};
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The first call already sees c3: the kernel's first tap lines up with the pair's earlier sample.
        EXPECT_FLOAT_EQ(a[i], taps[i]) << i;
        // Call i ends the kernel on sample 2i. The later impulse is sample 1 and meets centre tap
        // 5 when 2i - 1 = 5, at call 3.
        EXPECT_FLOAT_EQ(b[i], i == 3 ? 0.5f : 0.0f) << i << ": the later sample meets the centre tap only";
    }
}

TEST(Decimator5, AConstantComesThroughWholeFromTheSixthCallAndResetForgetsIt)
{
    Decimator5 stage;
    float y = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        y = stage.process(0.8f, 0.8f);
        if (i < 5)
        {
            EXPECT_GT(std::fabs(y - 0.8f), 1e-3f) << i << ": the states are still filling";
        }
    }
    EXPECT_NEAR(y, 0.8f, 1e-6f) << "the taps sum to 692/692";
    stage.reset();
    EXPECT_FLOAT_EQ(stage.process(0.0f, 0.0f), 0.0f);
}

TEST(Decimator5, AToneAtTheFastNyquistIsRemoved)
{
    Decimator5 stage;
    float last = 1.0f;
    for (int i = 0; i < 16; ++i)
        last = stage.process(1.0f, -1.0f);
    // The odd taps add up to 0.5 and see only +1, while the centre 0.5 sees only -1, so they
    // cancel.
    EXPECT_NEAR(last, 0.0f, 1e-6f) << "(+1, -1) pairs are the faster stream's Nyquist tone";
}
