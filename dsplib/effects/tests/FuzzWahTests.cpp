/*
 * Tests a fuzz and wah pair: how the wah's sweep is driven (by the song position or by the input's
 * envelope), where the pedal puts the filter, and how the fuzz fades out. The sweep is observed
 * through wahFrequency, which returns a filter coefficient proportional to the frequency and not
 * hertz. A data message changes the sweep source, and with it the type of the rate parameter.
 */
#include "dsplib/effects/drive/FuzzWah.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DriveAsHostsRunIt.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::FuzzWah;
using Fenn::Q7M::kxFourCC;
using TestSupport::FuzzWahOnAPlayingTransport;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

TEST(FuzzWah, ThePtccMessageSwitchesTheSweepToTheEnvelope)
{
    Q7EffectBench bench;
    auto& fuzzWah = bench.create<FuzzWah>();
    EXPECT_FALSE(fuzzWah.envelopeSweep());
    EXPECT_EQ(fuzzWah.getParameterInfo(FuzzWah::ModRate)->type->getTypeCode(), Fenn::Q7M::kxCodeString);
    EXPECT_TRUE(bench.writeData(kxFourCC("PTCC"), nullptr, 0));
    EXPECT_TRUE(fuzzWah.envelopeSweep());
    // The message also moves the ModMode parameter, so the visible setting agrees with the sweep
    // in use.
    EXPECT_EQ(fuzzWah.getParameter(FuzzWah::ModMode), 1.0f);
    EXPECT_TRUE(fuzzWah.hasDynamicDescriptor(FuzzWah::ModRate));
    EXPECT_EQ(fuzzWah.getParameterInfo(FuzzWah::ModRate)->type->getTypeCode(), Fenn::Q7M::kxCodePercent)
        << "the rate is a speed now, not a tempo division";
    EXPECT_FALSE(bench.writeData(kxFourCC("PTCD"), nullptr, 0));
}

TEST(FuzzWah, TheEnvelopeOpensTheWahWithTheInputsLevel)
{
    Q7EffectBench bench;
    auto& fuzzWah = bench.create<FuzzWah>();
    fuzzWah.setData(kxFourCC("PTCC"), nullptr, 0);
    fuzzWah.setParameter(FuzzWah::ModDepth, 1.0f);
    fuzzWah.setParameter(FuzzWah::Pedal, 0.0f);
    bench.prepare();
    // Pedal 0 and no input yet give the closed position. The noise must then more than double it
    // through the envelope alone.
    const float closed = fuzzWah.wahFrequency();
    bench.run(noise(4410, 0.5f, 90));
    EXPECT_GT(fuzzWah.wahFrequency(), 2.0f * closed);
}

TEST(FuzzWah, DepthZeroHoldsTheFilterAtThePedal)
{
    Q7EffectBench bench;
    auto& fuzzWah = bench.create<FuzzWah>();
    fuzzWah.setParameter(FuzzWah::Pedal, 0.3f);
    bench.prepare();
    const float atPedal = fuzzWah.wahFrequency();
    // ModDepth is not set here, so the test relies on its default. Equality over eight blocks of
    // different noise shows that neither time nor level moves the filter.
    for (int i = 0; i < 8; ++i)
    {
        bench.run(noise(4410, 0.5f, 91 + i));
        EXPECT_EQ(fuzzWah.wahFrequency(), atPedal);
    }
    // The coefficient of the pedal's frequency, 428 x (2070 / 428)^0.3 Hz.
    const float hz = 428.0f * std::pow(2070.0f / 428.0f, 0.3f);
    // The frequency is about 687 Hz, which gives 2 pi x 687 / 44100, about 0.098. The tolerance
    // corresponds to some 14 Hz.
    EXPECT_NEAR(atPedal, 6.283f * hz / 44100.0f, 2e-3f);
}

TEST(FuzzWah, InLfoModeTheSweepFollowsTheSongPosition)
{
    // Two hosts start at different positions; once they play the same bars the filter
    // is in the same place.
    std::vector<float> positions;
    for (const double start : {0.0, 0.37})
    {
        Q7EffectBench bench;
        auto& fuzzWah = bench.create<FuzzWahOnAPlayingTransport>();
        fuzzWah.setParameter(FuzzWah::ModDepth, 1.0f);
        bench.stream().songPosition = start;
        // Play on to beat 8 exactly, then a further bar.
        const double beats = 8.0 - start;
        // At 120 BPM a beat is 22050 samples. From 0.37 the way to beat 8 is 7.63 beats, 168241.5
        // samples, so rounding leaves the position slightly off.
        bench.run(noise(static_cast<std::int64_t>(std::llround(beats * 22050.0)), 0.3f, 95));
        const double reached = bench.stream().songPosition;
        // Removes that rounding error, so both passes play the last bar from the same place. The
        // position reached is saved first, because this overwrites it.
        bench.stream().songPosition = 8.0;
        EXPECT_NEAR(reached, 8.0, 1e-3);
        bench.run(noise(88200, 0.3f, 96));
        positions.push_back(fuzzWah.wahFrequency());
    }
    EXPECT_NEAR(positions[1], positions[0], 1e-3f * positions[0]);
}

TEST(FuzzWah, SwitchingTheFuzzOffFadesItOut)
{
    Q7EffectBench bench;
    auto& fuzzWah = bench.create<FuzzWah>();
    fuzzWah.setParameter(FuzzWah::Fuzz, 1.0f);
    // With the wah off as well, the output must end as the plain input once the fuzz is gone.
    fuzzWah.setParameter(FuzzWah::Wah, 0.0f);
    bench.prepare();
    const auto input = sine(44100, 110.0, 44100.0, 0.5f);
    const auto fuzzed = bench.run(input).output.channel(0);
    EXPECT_GT(maxAbsDifference(fuzzed, input), 0.1f);

    fuzzWah.setParameter(FuzzWah::Fuzz, 0.0f);
    Q7RunOptions blocks;
    blocks.blockSize = 256;
    // The first run held 110 whole cycles, so starting the sine anew joins on without a jump.
    // Small blocks would expose a gain that changes in steps.
    const auto fading = bench.run(slice(input, 0, 22050), blocks).output.channel(0);
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < fading.size(); ++i)
        largestStep = std::max(largestStep, std::abs(fading[i] - fading[i - 1]));
    float fuzzedStep = 0.0f;
    for (std::size_t i = 1; i < fuzzed.size(); ++i)
        fuzzedStep = std::max(fuzzedStep, std::abs(fuzzed[i] - fuzzed[i - 1]));
    // The fuzzed signal has steep edges of its own, so its largest step is the yardstick for the
    // fade.
    EXPECT_LE(largestStep, fuzzedStep + 0.01f) << "no step on the way out";
    EXPECT_LT(maxAbsDifference(slice(fading, 11025, 11025), slice(input, 11025, 11025)), 1e-6f)
        << "the dry signal alone once faded";
}

TEST(FuzzWah, MaxFreqDefaultReadsAsItsExponentialTypeComputesIt)
{
    Q7EffectBench bench;
    bench.create<FuzzWah>();
    EXPECT_EQ(bench.displayText("MaxFreq"), "2.07 kHz");
    EXPECT_EQ(bench.displayText("MinFreq"), "428 Hz");
    EXPECT_EQ(bench.displayText("ModRate").rfind("4T", 0), 0u);
}
