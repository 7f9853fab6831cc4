#include "dsplib/effects/modulation/Chorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Chorus;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// No sweep: a fixed comb whose taps can be read off an impulse. The reset makes the
// times jump to 0; then the wet gains fade in.
void setUpStillChorus(Q7EffectBench& bench, float feedback, float mix)
{
    bench.setParameter("Depth", 0.0f);
    bench.setParameter("PreDelay", 0.0f);
    bench.setParameter("Feedback", feedback);
    bench.setParameter("Mix", mix);
    bench.prepare();
    bench.run(silence(44100));
}

} // namespace

TEST(Chorus, WithoutDepthOrPreDelayAnImpulseComesBackOneAndOneAndAHalfSamplesLater)
{
    Q7EffectBench bench;
    bench.create<Chorus>();
    setUpStillChorus(bench, 0.0f, 1.0f);
    const auto result = bench.run(impulse(64, 10));
    const auto& out = result.output.channel(0);

    // Undo the treble lift s += 1.46 (tap - s) to see the taps themselves.
    std::vector<float> taps(out.size(), 0.0f);
    for (std::size_t i = 1; i < out.size(); ++i)
        taps[i] = out[i - 1] + (out[i] - out[i - 1]) / 1.46f;
    // Both inputs carry the impulse: 2 x input gain 0.25 enters the line. The read at
    // +1 gives it whole, the read at +1.5 half of it at +1 and half at +2.
    EXPECT_NEAR(taps[10], 0.0f, 1e-6f) << "no dry signal at Mix 100 %";
    EXPECT_NEAR(taps[11], 0.75f, 1e-5f);
    EXPECT_NEAR(taps[12], 0.25f, 1e-5f);
    for (std::size_t i = 13; i < taps.size(); ++i)
        EXPECT_NEAR(taps[i], 0.0f, 1e-6f) << "sample " << i;
    EXPECT_EQ(result.allocations, 0u);
}

TEST(Chorus, BelowOnePercentMixTheFeedbackIsZero)
{
    auto ringAfter = [](float mix) {
        Q7EffectBench bench;
        auto& chorus = bench.create<Chorus>();
        setUpStillChorus(bench, 1.0f, mix);
        const auto result = bench.run(impulse(256, 0));
        return std::make_pair(chorus.targetFeedback(), peak(slice(result.output.channel(0), 64, 192)));
    };
    const auto [quietFeedback, quietRing] = ringAfter(0.009f);
    EXPECT_EQ(quietFeedback, 0.0f);
    EXPECT_LT(quietRing, 1e-6f) << "nothing recirculates";

    const auto [feedback, ring] = ringAfter(0.02f);
    EXPECT_FLOAT_EQ(feedback, 0.245f);
    EXPECT_GT(ring, 1e-5f) << "above 1 % the line rings again";
}

TEST(Chorus, TheOutputIsFlaggedSilentAFifthOfASecondAfterTheInput)
{
    Q7EffectBench bench;
    bench.create<Chorus>();
    bench.run(sine(44100, 440.0, 44100.0));
    const auto result = bench.runSilence(44100);
    std::size_t lastAudible = 0, firstSilent = 0;
    for (std::size_t b = 0; b < result.blockFlags.size(); ++b)
    {
        const auto begin = static_cast<std::int64_t>(b * 512);
        if (!isSilent(slice(result.output.channel(0), begin, 512)) ||
            !isSilent(slice(result.output.channel(1), begin, 512)))
            lastAudible = b;
        if (firstSilent == 0 && result.reportedSilent(b))
            firstSilent = b;
    }
    // 0.2 s (8820 samples) of tail after the last audible block, in blocks of 512: the
    // block that uses up the tail already reports silence.
    EXPECT_EQ(firstSilent - lastAudible - 1, (8820u - 1u) / 512u);
    for (std::size_t b = firstSilent; b < result.blockFlags.size(); ++b)
        EXPECT_TRUE(result.reportedSilent(b));
}

TEST(Chorus, APendingChangeIsProcessedEvenWhenTheTailHasEnded)
{
    Q7EffectBench bench;
    bench.create<Chorus>();
    bench.runSilence(44100);
    bench.setParameter("Mix", 0.9f);
    const auto result = bench.runSilence(512);
    EXPECT_FALSE(result.reportedSilent(0));
}

TEST(Chorus, AnOffsetOfZeroSweepsBothSidesTogetherAndHalfACycleInOpposition)
{
    const auto input = noise(44100, 0.5f, 3);
    auto sidesDiffer = [&](float offset) {
        Q7EffectBench bench;
        bench.create<Chorus>();
        bench.setParameter("LfoPhase", offset);
        bench.setParameter("Depth", 1.0f);
        bench.setParameter("Rate", 0.8f);
        bench.prepare();
        const auto result = bench.run(input);
        return maxAbsDifference(result.output.channel(0), result.output.channel(1));
    };
    EXPECT_EQ(sidesDiffer(0.5f), 0.0f) << "0 deg: the two taps read the same place";
    EXPECT_GT(sidesDiffer(1.0f), 0.1f) << "+180 deg: they sweep in opposition";
}

TEST(Chorus, TheWetSignalFadesInAfterAResetWhileTheDryIsThereAtOnce)
{
    Q7EffectBench bench;
    bench.create<Chorus>();
    const auto input = sine(8192, 200.0, 44100.0, 0.5f);
    const auto result = bench.run(input);
    std::vector<float> wet(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        wet[i] = result.output.channel(0)[i] - 0.75f * input[i];
    // Mix 50 %: the dry gain is 0.75 from the first sample; the wet path starts from nothing.
    EXPECT_LT(peak(slice(wet, 0, 256)), 1e-6f);
    EXPECT_GT(peak(slice(wet, 6000, 2000)), 0.1f);
}

TEST(Chorus, TheRateLightFollowsTheLeftSweep)
{
    Q7EffectBench bench;
    bench.create<Chorus>();
    bench.setParameter("Rate", 1.0f); // 10 Hz: one cycle in 4410 samples
    ASSERT_EQ(bench.readData(kxFourCC("lfo ")).size(), 4u);
    int changes = 0;
    float last = *bench.readValue<float>(kxFourCC("lfo "));
    for (int block = 0; block < 40; ++block)
    {
        bench.run(silence(441));
        const float now = *bench.readValue<float>(kxFourCC("lfo "));
        EXPECT_TRUE(now == 0.0f || now == 1.0f);
        changes += now != last;
        last = now;
    }
    EXPECT_GE(changes, 6) << "four cycles light it and put it out";
    EXPECT_TRUE(bench.readData(kxFourCC("nope")).empty());
}

TEST(Chorus, WithoutARateTheInputPassesDry)
{
    Q7EffectBench bench;
    bench.create<Chorus>();
    bench.setSampleRate(0.0f);
    const auto input = noise(1024);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
}

// The sweep is worked out a stretch of frames ahead of the taps. However the host cuts
// its blocks, the same input must give the same output bit for bit: also where the line
// is shorter than that stretch and the write place wraps several times in one block.
TEST(Chorus, HowTheHostCutsItsBlocksNeverChangesTheOutput)
{
    struct Case
    {
        float rate;
        float wave;
        const char* why;
    };
    const Case cases[] = {
        {44100.0f, 1.0f, "sine sweep at a common rate"},
        {44100.0f, 0.0f, "triangle sweep"},
        {1000.0f, 1.0f, "a line of 50 samples, shorter than the frames worked ahead"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        const auto frames = static_cast<std::int64_t>(3.0f * c.rate);
        const auto input = Q7AudioBuffer::fromChannels({noise(frames, 0.5f, 5), noise(frames, 0.5f, 6)});
        auto runInBlocksOf = [&](std::int32_t block) {
            Q7BenchSettings settings;
            settings.sampleRate = c.rate;
            settings.blockSize = 4096;
            Q7EffectBench bench(settings);
            bench.create<Chorus>();
            bench.setParameter("Rate", 0.9f);
            bench.setParameter("Depth", 0.8f);
            bench.setParameter("PreDelay", 0.3f);
            bench.setParameter("Feedback", 0.8f);
            bench.setParameter("LfoWave", c.wave);
            bench.setParameter("Mix", 0.7f);
            bench.prepare();
            // The glides after the reset settle in blocks of one size for every run.
            Q7RunOptions settling;
            settling.blockSize = 512;
            bench.run(noise(static_cast<std::int64_t>(20.0f * c.rate), 0.5f, 4), settling);
            const auto result = bench.run(input, Q7RunOptions::inPlaceInBlocksOf(block));
            EXPECT_EQ(result.allocations, 0u);
            return result.output;
        };
        const auto whole = runInBlocksOf(4096);
        for (const std::int32_t block : {1, 3, 64, 100})
        {
            SCOPED_TRACE(block);
            const auto cut = runInBlocksOf(block);
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ(firstBitDifference(whole.channel(channel), cut.channel(channel)), -1)
                    << "channel " << channel;
        }
    }
}
