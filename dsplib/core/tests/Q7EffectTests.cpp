/*
 * Tests the base behaviour that effects share: constants derived from the stream, the one-pole
 * approximation, silence detection and the tail that keeps an effect running after its input goes
 * quiet. The constant tests drive the effect directly, while the tail tests go through the bench,
 * because they depend on the flags word passed in and out of each process call. The tail length
 * follows the sample rate, so its block counts hold only for the rate and block size in use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/core/tests/TestGainEffect.h"

using namespace Fenn::Q7M;
using DspTest::TestGainEffect;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
namespace Q7Signals = TestSupport::Q7Signals;

TEST(Q7Effect, TheStreamConstantsFollowTheRateAndBlockSize)
{
    struct Case
    {
        float rate;
        std::int32_t block;
        // The expected step is the larger of 32 / rate and 1 / block: for 512 frames at 44100 Hz,
        // 32 / 44100 is about 0.00073 and 1 / 4096 does not come into play.
        float step;
        std::int64_t tail;
    };
    const Case cases[] = {
        {44100.0f, 4096, 1.0f / 4096.0f, 8820}, // 32 / 44100 × 4096 > 1: one block ramps
        {44100.0f, 512, 32.0f / 44100.0f, 8820},
        {48000.0f, 256, 32.0f / 48000.0f, 9600},
        {96000.0f, 64, 32.0f / 96000.0f, 19200},
    };
    for (const auto& c : cases)
    {
        kxStreamInfo info;
        info.setSampleRate(c.rate);
        info.blockSize = c.block;
        TestGainEffect constructed(nullptr, &info);
        TestGainEffect prepared(nullptr, nullptr);
        prepared.setStreamInfo(&info);
        // Receiving the stream in the constructor or later through setStreamInfo must lead to the
        // same state.
        for (const TestGainEffect* fx : {&constructed, &prepared})
        {
            EXPECT_FLOAT_EQ(fx->getSmoothingStep(), c.step) << c.rate << " / " << c.block;
            EXPECT_EQ(fx->getTailLength(), c.tail);
            EXPECT_FLOAT_EQ(fx->getInvSampleRate(), 1.0f / c.rate);
            EXPECT_EQ(fx->getSampleRate(), c.rate);
            EXPECT_EQ(fx->getTailRemaining(), 0);
            EXPECT_EQ(fx->getStreamInfo(), &info);
        }
    }
}

TEST(Q7Effect, AnEffectBuiltWithoutStreamInfoWaitsForOne)
{
    TestGainEffect fx(nullptr, nullptr);
    EXPECT_EQ(fx.getSampleRate(), 0.0f);
    EXPECT_EQ(fx.getTailLength(), 0);
    EXPECT_EQ(fx.getSmoothingStep(), 0.0f);
    EXPECT_EQ(fx.getStreamInfo(), nullptr);

    kxStreamInfo info;
    info.setSampleRate(48000.0f);
    info.blockSize = 256;
    EXPECT_TRUE(fx.setStreamInfo(&info));
    EXPECT_EQ(fx.getTailLength(), 9600);
    // A null info is accepted with true, yet changes neither the stored pointer nor the constants.
    EXPECT_TRUE(fx.setStreamInfo(nullptr)) << "an absent info keeps the old one";
    EXPECT_EQ(fx.getStreamInfo(), &info);
    EXPECT_EQ(fx.getTailLength(), 9600);
}

TEST(Q7Effect, TheOnePoleCoefficientApproximatesTheExactOne)
{
    EXPECT_EQ(Q7Effect::onePoleCoefficient(0.0f), 0.0f);
    // The exact value would be 1 - exp(-3.1416), about 0.957, so this pins the approximation
    // itself. It closes in on the exponential for small inputs, as the last check shows.
    EXPECT_NEAR(Q7Effect::onePoleCoefficient(0.5f), 0.929f, 1e-3f);
    EXPECT_NEAR(Q7Effect::onePoleCoefficient(0.01f), 0.0611f, 1e-4f);
    EXPECT_NEAR(Q7Effect::onePoleCoefficient(0.001f), 1.0f - std::exp(-6.2831853f * 0.001f), 1e-5f);
}

TEST(Q7Effect, SilenceIsAtMostOneMillionth)
{
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    float* channels[2] = {left.data(), right.data()};

    EXPECT_TRUE(Q7Effect::isSilent(channels, 64, 0, 2));
    EXPECT_TRUE(Q7Effect::isSilent(channels, 0, 0, 2)) << "no samples";
    right[40] = 2e-6f;
    EXPECT_FALSE(Q7Effect::isSilent(channels, 64, 0, 2));
    EXPECT_TRUE(Q7Effect::isSilent(channels, 64, 0, 1)) << "only the first channel is looked at";
    // Twenty samples from offset 41 cover 41 to 60, starting just past the loud sample at 40.
    EXPECT_TRUE(Q7Effect::isSilent(channels, 20, 41, 2)) << "only the window is looked at";
    // A negative sample shows that the magnitude is compared, not the signed value.
    left[3] = -2e-6f;
    EXPECT_FALSE(Q7Effect::isSilent(channels, 64, 0, 0)) << "a channel count of 0 checks one channel";
    left[3] = 9.99999997e-07f;
    right[40] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Q7Effect::isSilent(channels, 64, 0, 2)) << "exactly 1e-6 and NaN count as silent";
}

TEST(Q7Effect, TheTailRuns18SilentBlocksAfterAudioAndThenReportsSilence)
{
    Q7EffectBench bench; // 44100 Hz: a tail of 8820 samples
    auto& fx = bench.create<TestGainEffect>();
    ASSERT_EQ(fx.getTailLength(), 8820);

    auto audio = bench.run(Q7Signals::sine(512, 440.0, 44100.0));
    EXPECT_FALSE(audio.reportedSilent(0));
    // A block with audio leaves the full tail standing; it is not shortened by that block's own
    // 512 samples.
    EXPECT_EQ(fx.getTailRemaining(), 8820);

    const auto tail = bench.runSilence(512 * 25);
    ASSERT_EQ(tail.blockFlags.size(), 25u);
    // Seventeen silent blocks use 17 × 512 = 8704 of 8820 samples. The remaining 116 still call
    // for an 18th processed block, which takes the count to 116 - 512 = -396; from index 18 on,
    // blocks are skipped and reported silent.
    for (std::size_t block = 0; block < 25; ++block)
        EXPECT_EQ(tail.reportedSilent(block), block >= 18) << "silent block " << block + 1;
    EXPECT_EQ(fx.processedBlocks, 1 + 18);
    EXPECT_EQ(fx.skippedBlocks, 25 - 18);
    EXPECT_EQ(fx.getTailRemaining(), -396) << "116 remaining before the 18th block";

    // Audio restarts the tail; a fresh preparation empties it.
    bench.run(Q7Signals::impulse(512));
    EXPECT_EQ(fx.getTailRemaining(), 8820);
    bench.prepare();
    EXPECT_TRUE(bench.runSilence(512).reportedSilent(0)) << "a prepared effect fed silence is silent at once";
}

TEST(Q7Effect, ABlockThatIsNotFlaggedSilentIsProcessedEvenWhenItIsQuiet)
{
    Q7EffectBench bench;
    auto& fx = bench.create<TestGainEffect>();
    // run, unlike runSilence, leaves kxProcessInputSilent unset, so all 2048 / 512 = 4 blocks are
    // processed although every sample is zero.
    const auto result = bench.run(Q7Signals::silence(2048));
    for (std::size_t block = 0; block < result.blockFlags.size(); ++block)
        EXPECT_FALSE(result.reportedSilent(block));
    EXPECT_EQ(fx.processedBlocks, 4);

    Q7RunOptions options;
    options.extraFlags = kxProcessOutputSilent; // a stale bit from the caller
    const auto stale = bench.run(Q7Signals::noise(512), options);
    EXPECT_FALSE(stale.reportedSilent(0)) << "a DSP that writes output clears the bit";
}
