/*
 * Checks an equaliser with selectable profiles and a depth that scales them, mostly by comparing
 * its output with a reference built from two low-pass filters. A profile set before prepare() is
 * applied at once, while one set on a running effect fades to dry, is swapped at the midpoint and
 * fades back. Depth moves in steps of 32 frames, may be made to wander, and must take a new value
 * directly when the effect is at rest. Tests that need frame accuracy run blocks of one frame and
 * read the effect's state between them.
 */
#include "dsplib/effects/drive/ProfiledEQ.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/filters/SmoothedBiquad.h"

using Fenn::Q7M::ProfiledEQ;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// Maps a profile index to the parameter's 0..1 range: index 0 gives 0 and the last profile gives
// exactly 1.
float profileValue(std::int32_t profile)
{
    return static_cast<float>(profile) / (ProfiledEQ::numProfiles - 1);
}

/** The input through two 20 kHz low-passes (Q 1): a flat response. */
std::vector<float> throughTwoLowpasses(const std::vector<float>& input)
{
    // Both filters start with empty state, so the reference contains the same start-up transient
    // as a freshly prepared effect. Comparisons must therefore begin at the effect's first frame.
    Fenn::Q7M::SmoothedBiquad a, b;
    a.setLowpass(true, 20000.0f, 1.0f, 1.0f, 44100.0f);
    b.setLowpass(true, 20000.0f, 1.0f, 1.0f, 44100.0f);
    std::vector<float> output(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i] = b.processUnsmoothed(a.processUnsmoothed(input[i]));
    return output;
}

} // namespace

// Sets no profile, so it rests on the neutral one being the default. A flat profile scaled by the
// depth remains flat, which is why one reference serves for three depths.
TEST(ProfiledEQ, NeutralIsTwoTwentyKilohertzLowpassesAtAnyDepth)
{
    const auto input = noise(8192, 0.5f, 51);
    const auto expected = throughTwoLowpasses(input);
    for (const float depth : {0.0f, 0.5f, 1.0f})
    {
        Q7EffectBench bench;
        auto& eq = bench.create<ProfiledEQ>();
        eq.setParameter(ProfiledEQ::EQDepth, depth);
        bench.prepare();
        const auto output = bench.run(input).output;
        EXPECT_LT(maxAbsDifference(output.channel(0), expected), 1e-6f) << depth;
        EXPECT_LT(maxAbsDifference(output.channel(1), expected), 1e-6f) << depth;
    }
}

// Leaves the depth at its default, which has to be 0 for this to hold.
TEST(ProfiledEQ, DepthZeroLeavesEveryProfileFlat)
{
    const auto input = noise(4096, 0.5f, 52);
    const auto expected = throughTwoLowpasses(input);
    for (std::int32_t profile = 0; profile < ProfiledEQ::numProfiles; ++profile)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<ProfiledEQ>();
        eq.setParameter(ProfiledEQ::EQProfile, profileValue(profile));
        bench.prepare();
        // Makes sure that prepare() has applied this profile. Otherwise the flat response could
        // belong to the profile that was there before.
        ASSERT_EQ(eq.appliedProfile(), profile);
        EXPECT_LT(maxAbsDifference(bench.run(input).output.channel(0), expected), 1e-4f) << "profile " << profile;
    }
}

TEST(ProfiledEQ, AFullProfileShapesTheSpectrum)
{
    // "Phone Handset": a 1.5 kHz high-pass and 2.27 kHz low-passes leave 100 Hz and 8 kHz far down.
    Q7EffectBench bench;
    auto& eq = bench.create<ProfiledEQ>();
    eq.setParameter(ProfiledEQ::EQProfile, profileValue(18));
    eq.setParameter(ProfiledEQ::EQDepth, 1.0f);
    bench.prepare();
    // The bench is reused for each tone, so the first half of a run may still hold the ringing of
    // the tone before. Only the second half is measured.
    const auto level = [&](double hz) {
        const auto out = bench.run(sine(22050, hz, 44100.0, 0.5f)).output.channel(0);
        return toneAmplitude(slice(out, 11025, 11025), hz, 44100.0);
    };
    const double mid = level(1800.0);
    // The limits are relative to the 1.8 kHz level, which makes them independent of the profile's
    // overall gain: 0.01 is 40 dB down and 0.05 about 26 dB.
    EXPECT_LT(level(100.0), 0.01 * mid);
    EXPECT_LT(level(8000.0), 0.05 * mid);
}

// The switch level rises from 0 to 1 in 1000 frames, 1 being fully dry, and returns to 0 in
// another 1000. The profile is swapped at the top, where the filters are not heard.
TEST(ProfiledEQ, AProfileChangeFadesToDryAppliesAtTheMidpointAndFadesBack)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ProfiledEQ>();
    eq.setParameter(ProfiledEQ::EQDepth, 1.0f);
    eq.setParameter(ProfiledEQ::EQProfile, profileValue(18));
    bench.prepare();
    bench.run(noise(4096, 0.5f, 53));

    eq.setParameter(ProfiledEQ::EQProfile, profileValue(10));
    Q7RunOptions single;
    single.blockSize = 1;
    // A profile requested in the fade to dry is the one applied at the midpoint.
    bench.run(noise(500, 0.5f, 54), single);
    EXPECT_NEAR(eq.switchLevel(), 0.5f, 0.002f);
    // Halfway to dry a second request replaces profile 10. It must neither restart the fade nor
    // wait for another switch.
    eq.setParameter(ProfiledEQ::EQProfile, profileValue(27));
    const auto input = noise(1000, 0.5f, 55);
    // These 1000 frames cover frames 501 to 1500 of the switch, so the midpoint at frame 1000 is
    // index 499 of the output.
    const auto output = bench.run(input, single).output.channel(0);
    EXPECT_EQ(eq.appliedProfile(), 27);
    // Around the midpoint the output is (almost) the dry input.
    EXPECT_NEAR(output[499], input[499], 0.01f);
    // By the end 2500 frames have passed since the request, 500 more than both fades need, so the
    // level must be exactly 0.
    bench.run(noise(1000, 0.5f, 56), single);
    EXPECT_EQ(eq.switchLevel(), 0.0f) << "faded back in after 1000 samples";
}

TEST(ProfiledEQ, TheDepthMovesOnlyEveryThirtyTwoFramesAt44k1)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ProfiledEQ>();
    eq.setParameter(ProfiledEQ::EQProfile, profileValue(9));
    bench.prepare();
    Q7RunOptions single;
    single.blockSize = 1;
    bench.run(silence(1), single); // the first frame's update
    eq.setParameter(ProfiledEQ::EQDepth, 1.0f);
    std::vector<std::int64_t> moves;
    float last = eq.currentDepth();
    // Frame 1 has already run, so counting goes on from 2. With updates on frames 1, 33, 65 and
    // 97, the new depth first shows at 33.
    for (std::int64_t frame = 2; frame <= 100; ++frame)
    {
        bench.run(noise(1, 0.5f, static_cast<std::uint32_t>(frame)), single);
        if (eq.currentDepth() != last)
            moves.push_back(frame);
        last = eq.currentDepth();
    }
    EXPECT_EQ(moves, (std::vector<std::int64_t>{33, 65, 97}));
}

// Starts close to full depth with the strongest variation, so that an upward swing without a limit
// would pass 1.
TEST(ProfiledEQ, VaryNeverTakesTheDepthAboveFull)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ProfiledEQ>();
    eq.setParameter(ProfiledEQ::EQDepth, 0.9f);
    eq.setParameter(ProfiledEQ::EQVary, 1.0f);
    bench.prepare();
    // The extremes start at the opposite ends of the range, so the first reading replaces both.
    // Depth is read once per block, over 400 blocks or about 4.6 seconds.
    float highest = 0.0f, lowest = 1.0f;
    for (int block = 0; block < 400; ++block)
    {
        bench.run(noise(512, 0.5f, 57));
        highest = std::max(highest, eq.currentDepth());
        lowest = std::min(lowest, eq.currentDepth());
    }
    EXPECT_LE(highest, 1.0f);
    EXPECT_LT(lowest, 0.8f) << "it does wander";
}

TEST(ProfiledEQ, ADepthChangedWhileAtRestIsInForceWhenSoundReturns)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ProfiledEQ>();
    eq.setParameter(ProfiledEQ::EQProfile, profileValue(18));
    bench.prepare();
    bench.runSilence(44100); // past the tail: at rest
    eq.setParameter(ProfiledEQ::EQDepth, 1.0f);
    // The effect is at rest while the depth changes, so there is no running glide to carry it to
    // the new value. It has to be picked up without one.
    bench.runSilence(512);
    // Back to sound: the full "Phone Handset" at once, not the flat response of depth 0.
    const auto out = bench.run(sine(4410, 100.0, 44100.0, 0.5f)).output.channel(0);
    // A glide starting from depth 0 would let much of the 100 Hz tone through at first. The 2205
    // frames measured hold exactly five of its periods.
    EXPECT_LT(toneAmplitude(slice(out, 2205, 2205), 100.0, 44100.0), 0.05);
}
