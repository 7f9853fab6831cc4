/*
 * Checks a limiter that keeps peaks at or below full scale by looking ahead within the block it is
 * given, without delaying the output. Signals below the threshold must come back unchanged, and
 * the left channel is judged slightly louder than the right. Long calls are split, so the result
 * depends on the block size set up and not on the length of the call.
 */
#include "dsplib/effects/dynamics/SafetyLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::SafetyLimiter;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

// The spike sits on the last frame, where no later frames remain to spread the reduction over. The
// gain must reach 1 / 2 = 0.5 exactly there, having come down over the frames before.
TEST(SafetyLimiter, ASpikeAtTheEndOfABlockComesOutAtFullScaleWithTheFramesBeforeItAlreadyDown)
{
    Q7EffectBench bench;
    bench.create<SafetyLimiter>();
    std::vector<float> right(512, 0.5f);
    right.back() = 2.0f;
    const auto result = bench.run(Q7AudioBuffer::fromChannels({std::vector<float>(512, 0.0f), right}));
    const auto& out = result.output.channel(1);
    EXPECT_EQ(out.back(), 1.0f);
    EXPECT_LT(out[500], 0.5f) << "the frames before the spike are attenuated ahead of it";
}

TEST(SafetyLimiter, PeaksNearFullScaleAreLimitedByTheirChannel)
{
    struct Case
    {
        float left;
        float right;
        float expectedLeft;
        float expectedRight;
        const char* why;
    };
    const Case cases[] = {
        {0.9f, -0.9f, 0.9f, -0.9f, "under 0.99 everything passes bit for bit"},
        {0.995f, 0.0f, 0.995f / 1.005f, 0.0f, "the left channel counts 0.01 louder"},
        {0.0f, 0.995f, 0.0f, 0.995f, "the same right peak passes"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        bench.create<SafetyLimiter>();
        const auto result = bench.run(
            Q7AudioBuffer::fromChannels({std::vector<float>(1024, c.left), std::vector<float>(1024, c.right)}));
        // Frame 1000 lies in the second block of 512, after the gain has had a whole block to
        // settle.
        EXPECT_FLOAT_EQ(result.output.channel(0)[1000], c.expectedLeft) << c.why;
        EXPECT_FLOAT_EQ(result.output.channel(1)[1000], c.expectedRight) << c.why;
    }
}

TEST(SafetyLimiter, NoiseBelowFullScalePassesUntouched)
{
    Q7EffectBench bench;
    bench.create<SafetyLimiter>();
    // Even with the extra 0.01 on the left, a peak of 0.95 counts as 0.96 and stays under 1, so
    // the output must equal the input exactly.
    const auto input = noise(44100, 0.95f, 21);
    EXPECT_EQ(bench.run(input).output.channel(0), input);
}

TEST(SafetyLimiter, ACallLongerThanTheBlockSizeIsLimitedPieceByPiece)
{
    // Peaks of up to 1.8 make the limiter work throughout. Quiet noise would pass unchanged and
    // prove nothing about the split.
    auto input = noise(4 * 512, 1.8f, 22);
    Q7AudioBuffer whole = Q7AudioBuffer::fromSignal(input, 2);
    Q7AudioBuffer wholeOut(2, 4 * 512);

    Q7EffectBench once;
    once.create<SafetyLimiter>();
    once.processBlock(whole, wholeOut, 0, 4 * 512, 0); // four blocks' worth in one call

    Q7EffectBench inBlocks;
    inBlocks.create<SafetyLimiter>();
    const auto expected = inBlocks.run(input).output;
    // Exact equality means that the look-ahead stops at each 512-frame border even when later
    // frames are already there in the same call.
    EXPECT_EQ(wholeOut.channel(0), expected.channel(0));
    EXPECT_LE(peak(wholeOut.channel(0)), 1.0f);
}
