/*
 * Drives the volume modulator through the effect bench with constant and noise signals and judges
 * it by its output and by the drop-out counts of its two sides. The drop-out tests share one
 * helper, which builds a bench, sets three parameters, prepares it and feeds it short blocks,
 * because the counts are read between runs. The remaining tests set up a bench of their own and
 * check exact pass-through, the starting gain or the range of the level.
 */
#include "dsplib/effects/modulation/VolumeMods.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::VolumeMods;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

/** Runs seconds of a constant 0.5 in blocks of 64, noting after each block whether
    either side was in a drop-out and whether the two sides' counts differed. */
struct DropOutWatch
{
    int blocksDropping = 0;
    int blocksApart = 0;
};

DropOutWatch watchDropOuts(float depth, float dropOuts, float stereo, float seconds)
{
    Q7EffectBench bench;
    auto& mods = bench.create<VolumeMods>();
    bench.setParameter("VolDepth", depth);
    bench.setParameter("VolDropOuts", dropOuts);
    bench.setParameter("VolStereo", stereo);
    bench.prepare();
    DropOutWatch watch;
    Q7RunOptions options;
    options.blockSize = 64;
    const std::vector<float> block(64, 0.5f);
    // Ten seconds give 6890 blocks, the fraction of a block being cut off. The counts are sampled
    // at block ends, so a drop-out that starts and finishes inside one block goes unseen.
    for (int b = 0; b < static_cast<int>(seconds * 44100.0f / 64.0f); ++b)
    {
        bench.run(block, options);
        // The condition adds 0 or 1, so a block in which both sides drop out still counts once.
        watch.blocksDropping += mods.leftDropOut() != 0 || mods.rightDropOut() != 0;
        watch.blocksApart += mods.leftDropOut() != mods.rightDropOut();
    }
    return watch;
}

} // namespace

TEST(VolumeMods, WithoutDepthTheInputPassesOnceTheGlidesHaveSettled)
{
    Q7EffectBench bench;
    bench.create<VolumeMods>();
    bench.setParameter("VolDepth", 0.6f);
    bench.setParameter("VolDropOuts", 1.0f);
    bench.setParameter("VolStereo", 1.0f);
    bench.prepare();
    // Half a second at strong settings takes the modulation away from rest. The second of noise
    // after the depth change lets it return; without it the exact comparison below would meet
    // gains that still move.
    bench.run(noise(22050, 0.5f, 1));
    bench.setParameter("VolDepth", 0.0f);
    bench.run(noise(44100, 0.5f, 2));
    const auto input = noise(44100, 0.5f, 3);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
}

TEST(VolumeMods, WithoutTheDropOutSettingNoDropOutHappensAtAnyDepth)
{
    const auto watch = watchDropOuts(1.0f, 0.0f, 0.0f, 10.0f);
    EXPECT_EQ(watch.blocksDropping, 0);
}

TEST(VolumeMods, UpToHalfStereoBothSidesDropOutTogetherAboveItEachOnItsOwn)
{
    const auto together = watchDropOuts(1.0f, 1.0f, 0.5f, 10.0f);
    EXPECT_GT(together.blocksDropping, 20) << "drop-outs happen";
    EXPECT_EQ(together.blocksApart, 0);

    const auto apart = watchDropOuts(1.0f, 1.0f, 0.6f, 10.0f);
    EXPECT_GT(apart.blocksDropping, 20);
    EXPECT_GT(apart.blocksApart, 0) << "each side draws its own lengths";
}

TEST(VolumeMods, AfterAResetTheLfoGainsStartAtOneWithinTheWavesOvershoot)
{
    Q7EffectBench bench;
    bench.create<VolumeMods>();
    bench.setParameter("VolDepth", 1.0f);
    bench.setParameter("VolBalance", 0.5f);
    bench.prepare();
    Q7RunOptions single;
    single.blockSize = 1;
    // With an input of 1 the single output sample is the applied gain itself.
    const auto result = bench.run(std::vector<float>(1, 1.0f), single);
    // Both LFOs start at their crest; the wave peaks at about 1.0004 just past it.
    EXPECT_NEAR(result.output.channel(0)[0], 1.0f, 4e-4f);
    EXPECT_NEAR(result.output.channel(1)[0], 1.0f, 4e-4f);
}

TEST(VolumeMods, DepthModulatesTheLevel)
{
    Q7EffectBench bench;
    bench.create<VolumeMods>();
    bench.setParameter("VolDepth", 1.0f);
    bench.prepare();
    const auto result = bench.run(std::vector<float>(44100, 0.5f));
    const auto& out = result.output.channel(0);
    // On a constant 0.5 these bounds mean that the gain falls below 0.6 and rises above 0.98
    // within one second.
    EXPECT_LT(*std::min_element(out.begin(), out.end()), 0.3f);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.49f);
}
