/*
 * Runs the digital distortion on an effect bench and checks its displayed values, its dry path,
 * the hold period, the bit count, the stereo link, the stutter and the input filters. A test
 * creates the effect, sets its parameters, calls prepare() where audio or the derived state is to
 * be checked, and then compares the output with the input or with itself. Tests that depend on
 * random choices seed the thread's generator before the bench is built, so that a run can be
 * repeated.
 */
#include "dsplib/effects/drive/DigitalDistortion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/random/RandomSources.h"

using Fenn::Q7M::DigitalDistortion;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

/** A digital distortion at full depth with the envelope out of the way. */
DigitalDistortion& fullDepth(Q7EffectBench& bench)
{
    // The caller still has to call prepare(), after adding its own settings. The returned
    // reference belongs to the bench and must not be used once the bench is gone.
    auto& digital = bench.create<DigitalDistortion>();
    digital.setParameter(DigitalDistortion::DigitalDepth, 1.0f);
    digital.setParameter(DigitalDistortion::DigitalEnv, 0.0f);
    return digital;
}

} // namespace

TEST(DigitalDistortion, TypesShowBitsAndRatesAsTheControlsMean)
{
    Q7EffectBench bench;
    bench.create<DigitalDistortion>();
    // The bit scale is uneven: the first tenth of the knob spans seven bits, the next four tenths
    // three and the upper half four. The rate follows 20 kHz * 0.05^value, so 0.5 gives 4.47 kHz
    // and 1 gives 1 kHz.
    const struct
    {
        const char* name;
        float value;
        const char* text;
    } rows[] = {
        {"DigitalBits", 0.0f, "16.00 bit"}, {"DigitalBits", 0.1f, "9.00 bit"}, {"DigitalBits", 0.5f, "6.00 bit"},
        {"DigitalBits", 1.0f, "2.00 bit"},  {"DigitalRate", 0.0f, "50.0 kHz"}, // below 0.01: every sample
        {"DigitalRate", 0.5f, "4.47 kHz"},  {"DigitalRate", 1.0f, "1.00 kHz"}, {"DigitalInputHP", 0.0f, "10.0 Hz"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(bench.displayText(row.name, row.value), row.text) << row.name << " at " << row.value;

    // Typed text takes the way back through that uneven scale. The tolerance covers the rounding
    // of the inverse, and 12.5 shows that fractions of a bit survive.
    for (const char* typed : {"2", "4", "9", "12.5", "16"})
    {
        bench.setParameterText("DigitalBits", typed);
        EXPECT_NEAR(bench.plainValue("DigitalBits"), std::stof(typed), 1e-4f)
            << "a typed bit count is the count you get";
    }
}

// The other controls stand at full, so any leak from the degraded path would show. The same mono
// input feeds both channels, and memcmp compares bits, which tells even -0 from 0.
TEST(DigitalDistortion, DepthZeroGivesTheInputExactly)
{
    Q7EffectBench bench;
    auto& digital = bench.create<DigitalDistortion>();
    digital.setParameter(DigitalDistortion::DigitalBits, 1.0f);
    digital.setParameter(DigitalDistortion::DigitalRate, 1.0f);
    digital.setParameter(DigitalDistortion::DigitalStutter, 1.0f);
    digital.setParameter(DigitalDistortion::DigitalVary, 1.0f);
    bench.prepare();
    const auto input = noise(22050, 0.6f, 41);
    const auto output = bench.run(input).output;
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(output.channel(c).data(), input.data(), input.size() * sizeof(float)), 0) << c;
}

TEST(DigitalDistortion, ARateBelowOnePercentTakesEverySample)
{
    // The period is 44100 divided by the rate in Hz. At 0.011 the rate is about 19.35 kHz and the
    // period about 2.28, so the hold jumps from 1 to more than 2 samples where the exponential
    // range begins.
    const struct
    {
        float rate;
        float period;
        const char* why;
    } cases[] = {
        {0.005f, 1.0f, "50 kHz: a period of 0.88 raised to 1"},
        {0.0f, 1.0f, "the bottom of the knob"},
        {0.011f, 44100.0f / (20000.0f * std::pow(0.05f, 0.011f)), "just above: the exponential range"},
        {1.0f, 44.1f, "1 kHz"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& digital = fullDepth(bench);
        digital.setParameter(DigitalDistortion::DigitalRate, c.rate);
        bench.prepare();
        EXPECT_NEAR(digital.holdPeriod(), c.period, 1e-3f) << c.why;
    }
}

TEST(DigitalDistortion, BitsZeroMeansSixteenBitsWhichVaryLeavesAlone)
{
    // The seed fixes the random draws behind Vary, so the limits below are met on each run or on
    // none.
    Fenn::Q7M::seedThreadRandom(3u);
    Q7EffectBench bench;
    auto& digital = fullDepth(bench);
    digital.setParameter(DigitalDistortion::DigitalBits, 0.0f);
    digital.setParameter(DigitalDistortion::DigitalVary, 1.0f);
    bench.prepare();
    for (int second = 0; second < 3; ++second)
    {
        bench.run(noise(44100, 0.5f, 42 + second));
        EXPECT_EQ(digital.currentBits(), 16.0f) << second;
    }

    // Below 16 bits Vary moves the count (up to 20 % either way).
    digital.setParameter(DigitalDistortion::DigitalBits, 0.5f);
    bench.prepare();
    // Both start outside the 4.8 to 7.2 bits that 6 bits plus or minus 20 % allows, so the first
    // block replaces them. The count is read once per block, and 300 blocks cover about 3.5 s of
    // variation.
    float lowest = 16.0f, highest = 0.0f;
    for (int block = 0; block < 300; ++block)
    {
        bench.run(noise(512, 0.5f, 45));
        lowest = std::min(lowest, digital.currentBits());
        highest = std::max(highest, digital.currentBits());
    }
    EXPECT_LT(lowest, 5.9f);
    EXPECT_GT(highest, 6.1f);
    EXPECT_GE(lowest, 6.0f * 0.8f - 1e-3f);
    EXPECT_LE(highest, 6.0f * 1.2f + 1e-3f);
}

TEST(DigitalDistortion, StereoZeroDegradesBothChannelsAlike)
{
    for (const float stereo : {0.0f, 1.0f})
    {
        // Seeding inside the loop gives both stereo settings the same random sequence. The input
        // is mono, so a difference between the channels can come from the effect alone.
        Fenn::Q7M::seedThreadRandom(4u);
        Q7EffectBench bench;
        auto& digital = fullDepth(bench);
        digital.setParameter(DigitalDistortion::DigitalStereo, stereo);
        digital.setParameter(DigitalDistortion::DigitalStutter, 1.0f);
        digital.setParameter(DigitalDistortion::DigitalVary, 0.5f);
        digital.setParameter(DigitalDistortion::DigitalBits, 0.8f);
        bench.prepare();
        const auto output = bench.run(noise(44100, 0.5f, 46)).output;
        if (stereo == 0.0f)
            EXPECT_EQ(maxAbsDifference(output.channel(0), output.channel(1)), 0.0f)
                << "same rounding, phase and repeats";
        else
            EXPECT_GT(maxAbsDifference(output.channel(0), output.channel(1)), 0.05f) << "decorrelated";
    }
}

TEST(DigitalDistortion, AGlitchPlaysALiveSegmentThenHearsItTwiceMore)
{
    Q7EffectBench bench;
    auto& digital = fullDepth(bench);
    digital.setParameter(DigitalDistortion::DigitalStutter, 1.0f);
    digital.setParameter(DigitalDistortion::DigitalStutterLen, 0.0f); // 30 ms, two repeats
    digital.setParameter(DigitalDistortion::DigitalStereo, 0.0f);
    // Sixteen bits, a hold of one sample and an open low-pass leave the repeats as the main change
    // to the signal.
    digital.setParameter(DigitalDistortion::DigitalBits, 0.0f);
    digital.setParameter(DigitalDistortion::DigitalRate, 0.0f);
    digital.setParameter(DigitalDistortion::DigitalWetLP, 1.0f);
    bench.prepare();
    // A sweep never repeats itself. The band is the input up to the one-pole at 20 kHz
    // and the 5 Hz blocker, which leave up to about 0.025 of it out at these frequencies.
    const auto output = bench.run(sweep(8000, 200.0, 1000.0, 44100.0, 0.5f)).output.channel(0);

    const std::int64_t segment = 1323; // 0.03 s
    // 0.1 ms is 4.41 samples, so skipping 8 at both ends clears the crossfades. What remains of a
    // segment is 1323 - 16 = 1307 samples.
    const std::int64_t fade = 8;       // the 0.1 ms crossfade at each junction
    const auto live = slice(output, fade, segment - 2 * fade);
    // Live and repeated audio may each miss up to about 0.025 of the input, so two faithful copies
    // can differ by 0.05. The limit of 0.06 lies just above that.
    EXPECT_LT(maxAbsDifference(slice(output, segment + fade, segment - 2 * fade), live), 0.06f) << "first repeat";
    EXPECT_LT(maxAbsDifference(slice(output, 2 * segment + fade, segment - 2 * fade), live), 0.06f) << "second repeat";
    EXPECT_GT(maxAbsDifference(slice(output, 3 * segment + fade, segment - 2 * fade), live), 0.3f)
        << "then the live signal again";
}

TEST(DigitalDistortion, OnlyTheBandBetweenTheInputFiltersIsDegraded)
{
    Q7EffectBench bench;
    auto& digital = fullDepth(bench);
    digital.setParameter(DigitalDistortion::DigitalBits, 1.0f); // 2 bits
    digital.setParameter(DigitalDistortion::DigitalStutter, 0.0f);
    digital.setParameter(DigitalDistortion::DigitalInputHP, 0.9f); // about 5 kHz
    bench.prepare();
    // A 100 Hz tone lies far below the band: it passes nearly as it came.
    const auto input = sine(44100, 100.0, 44100.0, 0.5f);
    const auto output = bench.run(input).output.channel(0);
    // The second half leaves the filters time to settle. It holds 50 whole cycles of the tone, so
    // the measured amplitude is not smeared by a partial cycle.
    EXPECT_NEAR(toneAmplitude(slice(output, 22050, 22050), 100.0, 44100.0), 0.5, 0.03);
}
