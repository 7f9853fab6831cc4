// The stutter: interval timing, repeats, pitch sweep, freeze and mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/beat/Stutter.h"

using Fenn::Q7M::Stutter;
using TestSupport::menuItem;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

// The item counts must match the effect's own menus, because menuItem() needs the count to turn an
// item into a normalised value. In the step menu item 0 is "2" and item 6 is "8".
constexpr int intervalItems = 13;
constexpr int stepItems = 19;

/** Pearson correlation of two equally long signals. */
double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    // Summed in double so that thousands of small float products keep their precision. The loop
    // runs over a's length, so b must not be shorter.
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    // A silent signal has no correlation to speak of; returning 0 avoids dividing by zero and
    // makes a "greater than" check fail, as it should.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace

TEST(Stutter, AnIntervalLongerThanOneSecondIsHalvedUntilItFits)
{
    struct Case
    {
        double tempo;
        int item;
        float samples;
        const char* why;
    };
    const Case cases[] = {
        {120.0, 6, 5512.5f, "\"1/16\" is a quarter beat: 0.125 s"},
        {40.0, 12, 33075.0f, "\"1/4\" at 40 BPM is 1.5 s: halved to 0.75 s"},
        {20.0, 12, 33075.0f, "3 s: halved twice"},
        {120.0, 12, 22050.0f, "one beat at 120 BPM fits"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& fx = bench.create<Stutter>();
        bench.setTempo(c.tempo);
        fx.setParameter(Stutter::IntervalLength, menuItem(c.item, intervalItems));
        bench.run(noise(64, 0.5f, 1)); // the first sample starts an interval
        // Lengths keep their fraction, 5512.5 samples in the first case, and a step is a fifth of
        // that, 1102.5.
        EXPECT_FLOAT_EQ(fx.intervalSamples(), c.samples);
        EXPECT_FLOAT_EQ(fx.stepSamples(), c.samples / 5.0f) << "five steps by default";
    }
}

TEST(Stutter, WithTwoStepsTheSecondHalfBeatRepeatsTheFirstOnTheOtherSide)
{
    Q7EffectBench bench;
    auto& fx = bench.create<Stutter>();
    fx.setParameter(Stutter::IntervalLength, menuItem(12, intervalItems)); // "1/4": one beat
    fx.setParameter(Stutter::NumSteps, menuItem(0, stepItems));            // "2"
    fx.setParameter(Stutter::Width, 1.0f);
    // 22050 frames are one beat at 120 BPM, so the second of the two steps begins at frame 11025.
    const auto input = noise(22050, 0.5f, 2);
    const auto out = bench.run(input).output;
    // The first half beat plays live on the left, the second repeats it on the right.
    const auto live = slice(input, 1000, 9000);
    EXPECT_GT(correlation(slice(out.channel(0), 1000, 9000), live), 0.9);
    // 12025 is 11025 + 1000, the same place in the second step as frame 1000 in the first.
    // Starting 1000 frames in keeps the change of step out of the comparison, and both slices end
    // before their step does.
    EXPECT_GT(correlation(slice(out.channel(1), 12025, 9000), live), 0.9);
    EXPECT_LT(rms(slice(out.channel(0), 12025, 9000)), 0.01f) << "the repeat has left the left side";
}

TEST(Stutter, PitchModMovesEveryRepeatAndAVoiceReversedToAStandstillFallsSilent)
{
    struct Case
    {
        float sweep;
        float perRepeat;
        const char* why;
    };
    // 0.057762265 is ln 2 / 12, one semitone as an exponent. Five semitones up give 1.3348 - 1 =
    // 0.3348 per repeat, five down 0.7492 - 1 = -0.2508.
    const Case cases[] = {
        {1.0f, std::exp(5.0f * 0.057762265f) - 1.0f, "+100 %: five semitones higher each repeat"},
        {0.0f, std::exp(-5.0f * 0.057762265f) - 1.0f, "-100 %: five semitones lower"},
        {0.5f, 0.0f, "+0 %: no change"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& fx = bench.create<Stutter>();
        fx.setParameter(Stutter::Sweep, c.sweep);
        fx.setParameter(Stutter::NumSteps, menuItem(6, stepItems)); // "8"
        fx.setParameter(Stutter::Mix, 1.0f);
        // One step is 5512.5 / 8 samples: after two steps the rate has moved twice.
        bench.run(noise(64, 0.5f, 3));
        // With the 64 frames before, 1462 have run: past the second step change at about 1378 and
        // short of the third at about 2067.
        bench.run(noise(2 * 689 + 20, 0.5f, 4));
        // The offsets add up instead of multiplying: two repeats at +100 % give 0.6697.
        EXPECT_NEAR(fx.currentPitchRate(), 2.0f * c.perRepeat, 1e-5f);
    }

    Q7EffectBench bench;
    auto& fx = bench.create<Stutter>();
    fx.setParameter(Stutter::Sweep, 0.0f);
    fx.setParameter(Stutter::NumSteps, menuItem(6, stepItems));
    bench.run(noise(64, 0.5f, 5));
    const auto out = bench.run(noise(5000, 0.5f, 6)).output.channel(0);
    // Four times -0.2508 would be -1.0034. The rate stops at exactly -1, where the voice stands
    // still instead of running backwards.
    EXPECT_EQ(fx.currentPitchRate(), -1.0f) << "four steps of -0.25 reach -1";
    // Steps 5 to 8 of the interval (after their crossfade) are silent.
    EXPECT_GT(rms(slice(out, 689 + 400, 689)), 0.1f) << "the second step sounds";
    EXPECT_LT(rms(slice(out, 4 * 689 + 400, 2 * 689)), 1e-3f);
}

TEST(Stutter, FreezeRepeatsTheLastIntervalQuieterEveryStep)
{
    Q7EffectBench bench;
    auto& fx = bench.create<Stutter>();
    fx.setParameter(Stutter::Decay, 0.0f); // -40 dB in 0.05 s
    // 5512 frames stop half a sample short of the interval's end at 5512.5, so the freeze is set
    // before the next interval starts.
    bench.run(noise(5512, 0.5f, 7));       // one whole interval of sound
    fx.setParameter(Stutter::Freeze, 1.0f);
    // Two frames carry the stutter over the interval's start, where the freeze takes hold, still
    // at full gain.
    bench.run(silence(2));
    EXPECT_TRUE(fx.isFrozen());
    EXPECT_FLOAT_EQ(fx.currentFreezeGain(), 1.0f);
    // 1302 frames cross one step change at 1102.5 and stay short of the second at 2205, so the
    // gain has dropped just once.
    const auto out = bench.run(silence(1102 + 200)).output.channel(0);
    // -40 dB is a factor of 0.01 over 0.05 s. A step lasts 0.025 s, half of that, so each repeat
    // is 0.01 to the power 0.5 = 0.1 times the one before.
    const float perRepeat = std::pow(0.01f, (1102.5f / 44100.0f) / 0.05f);
    EXPECT_NEAR(fx.currentFreezeGain(), perRepeat, 1e-5f);
    EXPECT_GT(rms(slice(out, 200, 800)), 0.05f) << "silent input, yet the frozen interval sounds";
}

TEST(Stutter, MixZeroPassesTheDrySignalUnchanged)
{
    Q7EffectBench bench;
    auto& fx = bench.create<Stutter>();
    fx.setParameter(Stutter::Mix, 0.0f);
    bench.prepare(); // the gains start at their targets
    const auto input = noise(8192, 0.5f, 8);
    const auto out = bench.run(input).output;
    // Exactly zero difference, so the dry path may not even round.
    EXPECT_EQ(maxAbsDifference(out.channel(0), input), 0.0f);
    EXPECT_EQ(maxAbsDifference(out.channel(1), input), 0.0f);
}
