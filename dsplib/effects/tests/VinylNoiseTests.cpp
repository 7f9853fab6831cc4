/*
 * Drives the vinyl noise effect through a bench that keeps the effect's state from one run to the
 * next, and judges mostly the noise left once the input is taken out of the output. A typical case
 * sets the depth, feeds silence until the start-up hold-back has relaxed, then plays clicks to
 * trigger the noise. Without that silence the trigger threshold would still be raised. Trigger
 * level and threshold multiplier are read directly where the sound alone would not show the state.
 */
#include "dsplib/effects/drive/VinylNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NoiseTestSignals.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/random/RandomSources.h"

using Fenn::Q7M::VinylNoise;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;
using namespace TestSupport::NoiseSignals;

namespace {

// Depth is set before prepare(), so the stream starts with it in place. The reference is to the
// effect the bench created, so use it only while that bench is alive.
VinylNoise& atFullDepth(Q7EffectBench& bench)
{
    auto& vinyl = bench.create<VinylNoise>();
    vinyl.setParameter(VinylNoise::NoiseDepth, 1.0f);
    bench.prepare();
    return vinyl;
}

} // namespace

TEST(VinylNoise, ReleaseReadsAsTheTimeToFallBy20DecibelsAndInfAtTheTop)
{
    Q7EffectBench bench;
    bench.create<VinylNoise>();
    // The three times fit 10 ms x 1000^x: at 0.5 that is 10 x 31.6 = 316 ms, at 0.99 it is 10 x
    // 933 = 9.33 s. By 0.995 the law has given way to an endless release.
    EXPECT_EQ(bench.displayText("NoiseRelease", 0.0f), "10.0 ms");
    EXPECT_EQ(bench.displayText("NoiseRelease", 0.5f), "316 ms");
    EXPECT_EQ(bench.displayText("NoiseRelease", 0.99f), "9.33 s");
    EXPECT_EQ(bench.displayText("NoiseRelease", 0.995f).substr(0, 3), "Inf");
    EXPECT_EQ(bench.displayText("NoiseCrackleVol", 0.5f), "-12.0 dB");
}

TEST(VinylNoise, DepthZeroGivesTheInputAndNoMore)
{
    Q7EffectBench bench;
    auto& vinyl = bench.create<VinylNoise>();
    // NoiseDepth is not set here, so the case rests on the effect's own default. The volumes are
    // at the top so that a leak past the depth would be loud.
    for (const auto p : {VinylNoise::NoiseCrackleVol, VinylNoise::NoiseClickVol, VinylNoise::NoisePopsVol,
                         VinylNoise::NoiseRumbleVol, VinylNoise::NoiseWhiteNoise, VinylNoise::NoiseHumVol})
        vinyl.setParameter(p, 1.0f);
    bench.prepare();
    const auto input = clicks(44100, 0.8f);
    const auto output = bench.run(input).output;
    // What is left is the 1e-8 that keeps the filters out of subnormal numbers.
    EXPECT_LT(peak(added(output.channel(0), input)), 1e-6f);
    EXPECT_LT(peak(added(output.channel(1), input)), 1e-6f);
}

TEST(VinylNoise, ASilentInputFromStreamSetupOnAddsNoNoise)
{
    Q7EffectBench bench;
    auto& vinyl = atFullDepth(bench);
    const auto output = bench.run(silence(2 * 44100)).output;
    EXPECT_LT(peak(output.channel(0)), 1e-6f);
    EXPECT_LT(peak(output.channel(1)), 1e-6f);
    EXPECT_EQ(vinyl.triggerLevel(), 0.0f);
}

TEST(VinylNoise, TransientsStartTheNoiseAndItFollowsTheReleaseAfterThem)
{
    Q7EffectBench bench;
    auto& vinyl = atFullDepth(bench);
    vinyl.setParameter(VinylNoise::NoiseRelease, 0.3f);
    // The start-up hold-back (ten times the threshold) relaxes within a few seconds.
    bench.run(silence(4 * 44100));
    const auto input = clicks(44100, 0.5f);
    const auto playing = bench.run(input).output.channel(0);
    EXPECT_EQ(vinyl.triggerLevel(), 1.0f) << "triggered";
    const auto noiseWhilePlaying = added(playing, input);
    EXPECT_GT(rms(slice(noiseWhilePlaying, 22050, 22050)), 1e-3f);

    const auto after = bench.run(silence(44100)).output.channel(0);
    EXPECT_LT(vinyl.triggerLevel(), 0.01f) << "released (about 60 ms to fall by 20 dB)";
    // Compares the last quarter second of the silence with the second half of the clicks. A ratio,
    // here 20 dB, keeps the check independent of how loud the noise happens to be.
    EXPECT_LT(rms(slice(after, 33075, 11025)), 0.1f * rms(slice(noiseWhilePlaying, 22050, 22050)));
}

TEST(VinylNoise, ReleaseAtTheTopKeepsTheNoiseForEver)
{
    Q7EffectBench bench;
    auto& vinyl = atFullDepth(bench);
    vinyl.setParameter(VinylNoise::NoiseRelease, 1.0f);
    bench.run(silence(4 * 44100));
    bench.run(clicks(22050, 0.5f));
    ASSERT_EQ(vinyl.triggerLevel(), 1.0f);
    bench.run(silence(5 * 44100));
    // No decay at all is accepted. A release of 9.33 s for 20 dB, the longest finite one read
    // above, would have brought the level down to about 0.29 in these five seconds.
    EXPECT_EQ(vinyl.triggerLevel(), 1.0f);
}

TEST(VinylNoise, AnOwnersRequestHoldsNewTriggersBackWhileItRelaxes)
{
    const struct
    {
        std::uint32_t key;
        float multiplier;
    } requests[] = {{Fenn::Q7M::kxFourCC("redu"), 20.0f}, {Fenn::Q7M::kxFourCC("red2"), 50.0f}};
    for (const auto& request : requests)
    {
        Q7EffectBench bench;
        auto& vinyl = atFullDepth(bench);
        vinyl.setParameter(VinylNoise::NoiseRelease, 0.0f);
        bench.run(silence(6 * 44100));
        ASSERT_NEAR(vinyl.thresholdMultiplier(), 1.0f, 1e-3f);

        // The key alone carries the request, hence the null data and zero size.
        ASSERT_TRUE(vinyl.setData(request.key, nullptr, 0));
        EXPECT_EQ(vinyl.thresholdMultiplier(), request.multiplier);
        // Clicks that trigger at rest are not heard as transients now.
        bench.run(clicks(4410, 0.05f));
        EXPECT_LT(vinyl.triggerLevel(), 1.0f) << request.key;

        // The multiplier relaxes towards 1 by a 0.5 Hz one-pole step per sample.
        const float c = Fenn::Q7M::Q7Effect::onePoleCoefficient(0.5f / 44100.0f);
        // The clicks' 4410 samples count too, because the multiplier goes on relaxing while they
        // play: 48510 steps in total.
        const float expected = 1.0f + (request.multiplier - 1.0f) * std::pow(1.0f - c, 4410.0f + 44100.0f);
        bench.run(silence(44100));
        EXPECT_NEAR(vinyl.thresholdMultiplier(), expected, 0.02f * expected) << request.key;
    }
    Q7EffectBench bench;
    EXPECT_FALSE(bench.create<VinylNoise>().setData(Fenn::Q7M::kxFourCC("Q7zz"), nullptr, 0));
}

TEST(VinylNoise, StereoZeroAddsTheSameNoiseToBothChannels)
{
    for (const float stereo : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& vinyl = atFullDepth(bench);
        vinyl.setParameter(VinylNoise::NoiseStereo, stereo);
        bench.run(silence(4 * 44100));
        const auto input = clicks(44100, 0.5f);
        const auto output = bench.run(input).output;
        const auto left = added(output.channel(0), input);
        const auto right = added(output.channel(1), input);
        // Two silent channels would also match, so there must be noise before the comparison below
        // means anything.
        ASSERT_GT(rms(left), 1e-3f);
        if (stereo == 0.0f)
            EXPECT_EQ(maxAbsDifference(left, right), 0.0f);
        else
            EXPECT_GT(maxAbsDifference(left, right), 1e-3f);
    }
}

TEST(VinylNoise, BelowHalfAPercentOfRateOnlyRumbleHissAndHumRemain)
{
    Q7EffectBench bench;
    auto& vinyl = atFullDepth(bench);
    vinyl.setParameter(VinylNoise::NoiseCrackleRate, 0.004f);
    bench.run(silence(4 * 44100));
    EXPECT_FALSE(vinyl.cracklesActive());
    const auto input = clicks(44100, 0.5f);
    const auto withoutCrackles = added(bench.run(input).output.channel(0), input);
    EXPECT_GT(rms(withoutCrackles), 1e-4f) << "rumble, hiss and hum";

    // Without them nothing is left, once the rumble's high-pass has let go of its state.
    vinyl.setParameter(VinylNoise::NoiseRumbleVol, 0.0f);
    vinyl.setParameter(VinylNoise::NoiseWhiteNoise, 0.0f);
    vinyl.setParameter(VinylNoise::NoiseHumVol, 0.0f);
    // The same clicks are played again: after mere silence the noise could be missing simply
    // because nothing had triggered it.
    const auto nothing = added(bench.run(input).output.channel(0), input);
    EXPECT_LT(peak(slice(nothing, 22050, 22050)), 1e-5f);
}
