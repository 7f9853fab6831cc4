/*
 * Pins down the sweep, stability, offset and host display of two phasers, often by reading their
 * internal coefficients rather than their sound. Where motion within a block matters, perSample
 * feeds one sample per block so that its probe sees each step. Observers collect descriptor
 * changes, after which a parameter's type and text differ. Successive runs on one bench continue
 * the LFO and filter state, and a fresh bench is built where cases must start alike.
 */
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/modulation/VintagePhaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Phaser;
using Fenn::Q7M::VintagePhaser;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// Records the parameter index of descriptor changes, in order of arrival, in a vector the test
// owns and must keep alive as long as the observer is in use.
class DescriptorEvents : public Fenn::Q7M::kxObserver
{
public:
    explicit DescriptorEvents(std::vector<std::int64_t>& indices) : indices_(indices) {}
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
    {
        if (kind == Fenn::Q7M::kxEventDescriptorChanged)
            indices_.push_back(index);
    }

private:
    std::vector<std::int64_t>& indices_;
};

Q7BenchSettings atRate(float rate)
{
    Q7BenchSettings settings;
    settings.sampleRate = rate;
    return settings;
}

// Processes one sample at a time and records what probe reads after each.
template <class Probe>
std::vector<float> perSample(Q7EffectBench& bench, const std::vector<float>& signal, Probe probe)
{
    std::vector<float> values;
    Q7AudioBuffer input = Q7AudioBuffer::fromSignal(signal, 2);
    Q7AudioBuffer output(2, static_cast<std::int64_t>(signal.size()));
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(signal.size()); ++i)
    {
        // i is the start in both buffers and 1 the length, so values[i] is what probe reads right
        // after sample i. The audio output is dropped.
        bench.processBlock(input, output, i, 1, 0);
        values.push_back(probe());
    }
    return values;
}

} // namespace

TEST(Phaser, MixZeroPassesTheInputInEveryPoleMode)
{
    for (const float poles : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f})
    {
        Q7EffectBench bench;
        bench.create<Phaser>();
        bench.setParameter("Poles", poles);
        bench.setParameter("Mix", 0.0f);
        // Full feedback makes a leak visible: a share of the wet path in the output would break
        // the 1e-7 bound. prepare() then starts the run with these settings instead of a change
        // towards them.
        bench.setParameter("Feedback", 1.0f);
        bench.prepare();
        const auto input = noise(8192, 0.5f, 3);
        const auto result = bench.run(input);
        // The "4" chain splits after x = input + 1e-8; the others give the input itself.
        EXPECT_LT(maxAbsDifference(result.output.channel(0), input), 1e-7f) << "poles " << poles;
        EXPECT_LT(maxAbsDifference(result.output.channel(1), input), 1e-7f) << "poles " << poles;
    }
}

TEST(Phaser, DepthZeroHoldsTheCoefficientAtTheCentreFrequency)
{
    Q7EffectBench bench;
    auto& phaser = bench.create<Phaser>();
    bench.setParameter("Depth", 0.0f);
    bench.setParameter("Centre", 0.5f);
    bench.setParameter("Rate", 1.0f);
    // These 64 samples bring the coefficient to its target before the checks. At the centre it is
    // 1 - 2 pi x 1000 / 44100, about 0.858, and the turning LFO must not move it through 40
    // blocks, 0.4 s.
    bench.run(noise(64, 0.5f, 1));
    // 1 - 2 pi f / sr with f at the centre, 1 kHz (e^(4.605 x 1.5)).
    const float expected = 1.0f - 2.0f * std::numbers::pi_v<float> * std::exp(4.605f * 1.5f) / 44100.0f;
    for (int block = 0; block < 40; ++block)
    {
        bench.run(noise(441, 0.5f, static_cast<std::uint32_t>(block)));
        EXPECT_NEAR(phaser.allpassCoefficient(0), expected, 1e-5f) << "while the LFO turns, block " << block;
        EXPECT_NEAR(phaser.allpassCoefficient(1), expected, 1e-5f);
    }
}

TEST(Phaser, OffsetsOfPlusAndMinus180DegreesGiveTheSameHalfCycle)
{
    std::vector<Q7AudioBuffer> outputs;
    // The order matters to the checks below: outputs[0] is -180 degrees, outputs[1] is +180 and
    // outputs[2] is 0. Each offset gets a fresh bench and the same noise, so nothing but the
    // offset differs.
    for (const float offset : {0.0f, 1.0f, 0.5f})
    {
        Q7EffectBench bench;
        bench.create<Phaser>();
        bench.setParameter("Offset", offset);
        bench.setParameter("Depth", 1.0f);
        bench.prepare();
        outputs.push_back(bench.run(noise(22050, 0.5f, 9)).output);
    }
    // Only the rounding of the wrapped phases differs.
    EXPECT_LT(maxAbsDifference(outputs[0], outputs[1]), 1e-4f) << "-180 and +180 deg are one offset";
    EXPECT_LT(maxAbsDifference(outputs[2].channel(0), outputs[2].channel(1)), 1e-4f) << "0 deg: one sweep for both";
    EXPECT_GT(maxAbsDifference(outputs[0].channel(0), outputs[0].channel(1)), 0.01f) << "half a cycle apart";
}

TEST(Phaser, SwitchingSyncOnTellsTheHostAndShowsTheDivisionMenu)
{
    Q7EffectBench bench;
    auto& phaser = bench.create<Phaser>();
    std::vector<std::int64_t> changed;
    phaser.setListener(new DescriptorEvents(changed));
    EXPECT_TRUE(phaser.isParameterInfoDynamic(Phaser::Rate));
    EXPECT_FALSE(phaser.isParameterInfoDynamic(Phaser::Depth));
    EXPECT_EQ(bench.displayText("Rate", 0.5f), "1.00 Hz");

    bench.setParameter("Sync", 1.0f);
    ASSERT_EQ(changed, std::vector<std::int64_t>{Phaser::Rate}) << "the kind-3 event for Rate";
    std::int32_t items = 0;
    ASSERT_NE(phaser.getParameterInfo(Phaser::Rate)->type->getStringList(&items), nullptr);
    EXPECT_EQ(items, 16);
    // The same 0.5 now picks from the menu of 16 divisions; the blank at the end precedes an empty
    // unit.
    EXPECT_EQ(bench.displayText("Rate", 0.5f), "2T ");

    bench.setParameter("Sync", 0.0f);
    // Switching back has to be announced too, or a host would go on showing the menu.
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(bench.displayText("Rate", 0.5f), "1.00 Hz");
}

TEST(Phaser, AnEmptyBlockWritesNothingAndLeavesTheLfoWhereItIs)
{
    Q7EffectBench bench;
    auto& phaser = bench.create<Phaser>();
    // Gives the LFO time to leave its starting phase, so an empty block that reset it would be
    // noticed as well.
    bench.run(noise(1000, 0.5f, 2));
    const float phase = phaser.lfoPhase();
    Q7AudioBuffer input = Q7AudioBuffer::fromSignal(noise(16, 0.5f, 4), 2);
    Q7AudioBuffer output(2, 16);
    output.fill(7.0f);
    bench.processBlock(input, output, 0, 0, 0);
    EXPECT_EQ(phaser.lfoPhase(), phase);
    for (int c = 0; c < 2; ++c)
        for (float x : output.channel(c))
            EXPECT_EQ(x, 7.0f);
}

// Below about 31.4 kHz (Phaser) and 28 kHz ("Vibe") the top of the sweep asks for an
// angle above 2, which as a coefficient would leave (-1, 1) and make a stage unstable.
TEST(Phaser, TheTopOfTheSweepStaysStableAtLowSampleRates)
{
    Q7EffectBench bench(atRate(22050.0f));
    auto& phaser = bench.create<Phaser>();
    bench.setParameter("Depth", 1.0f);
    bench.setParameter("Centre", 1.0f);
    bench.setParameter("Feedback", 1.0f);
    bench.setParameter("Rate", 1.0f);
    bench.setParameter("Mix", 1.0f);
    float lowest = 1.0f;
    // The 31.4 kHz limit puts the top of the sweep near 10 kHz. At 22050 Hz that asks for an angle
    // of 2 pi x 10000 / 22050, about 2.85, and so a coefficient of -1.85; the lowest value must
    // come close to -1 without reaching it.
    const auto coefficients = perSample(bench, noise(22050, 0.5f, 5), [&] { return phaser.allpassCoefficient(0); });
    for (float a : coefficients)
        lowest = std::min(lowest, a);
    EXPECT_GT(lowest, -1.0f);
    EXPECT_LT(lowest, -0.9f) << "the sweep does reach the top";
    // Two more seconds at full feedback give an unstable stage time to grow; the bound of 50
    // leaves room for resonance.
    const auto after = bench.run(noise(44100, 0.5f, 6));
    EXPECT_TRUE(allFinite(after.output.channel(0)));
    EXPECT_LT(peak(after.output.channel(0)), 50.0f);
}

TEST(VintagePhaser, TheTopOfTheVibeSweepStaysStableAtLowSampleRates)
{
    Q7EffectBench bench(atRate(22050.0f));
    auto& phaser = bench.create<VintagePhaser>();
    bench.setParameter("Model", 0.0f);
    bench.setParameter("Depth", 1.0f);
    bench.setParameter("Feedback", 1.0f);
    bench.setParameter("Rate", 1.0f);
    float highest = -1.0f;
    // Here the coefficient rises towards the top of the sweep, so the limit to watch is +1. With a
    // 28 kHz limit the top angle at this rate is about 2 x 28 / 22.05 = 2.54.
    const auto b1 = perSample(bench, noise(22050, 0.5f, 5), [&] { return phaser.firstCoefficient(0); });
    for (float b : b1)
        highest = std::max(highest, b);
    EXPECT_LT(highest, 1.0f);
    EXPECT_GT(highest, 0.9f) << "the sweep does reach the top";
    EXPECT_TRUE(allFinite(bench.run(noise(44100, 0.5f, 6)).output.channel(0)));
}

TEST(VintagePhaser, StoneRunsFourIdenticalStagesAndTheOthersPairThem)
{
    struct Case
    {
        float model;
        bool identical;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, false, "Vibe pairs each stage with one at 3 % of its frequency"},
        {1.0f / 3.0f, true, "Stone: b2 equals b1"},
        {2.0f / 3.0f, false, "Ninety pairs each stage with one at 39 %"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& phaser = bench.create<VintagePhaser>();
        bench.setParameter("Model", c.model);
        bench.run(noise(3000, 0.5f, 1));
        // The comparison is exact in both channels, so Stone's two coefficients may not differ
        // even by rounding.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(phaser.firstCoefficient(ch) == phaser.secondCoefficient(ch), c.identical) << c.why;
    }
}

TEST(VintagePhaser, FeedbackZeroStillFeedsBackInVibeAndNinety)
{
    struct Case
    {
        float model;
        float feedback;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, -0.1f, "Vibe keeps 0.6 x 0 - 0.1"},
        {1.0f / 3.0f, 0.0f, "Stone uses the target unchanged"},
        {2.0f / 3.0f, -0.1f, "Ninety keeps 0.6 x 0 - 0.1"},
        {1.0f, 0.0f, "Tron's positive feedback is 0"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& phaser = bench.create<VintagePhaser>();
        bench.setParameter("Model", c.model);
        bench.setParameter("Feedback", 0.0f);
        // A second of audio lets the feedback settle to within 1e-6 of its target.
        bench.run(noise(44100, 0.5f, 1));
        EXPECT_NEAR(phaser.feedbackInUse(), c.feedback, 1e-6f) << c.why;
    }
}

TEST(VintagePhaser, TheSweepUpdatesEvery64SamplesAtAnyRate)
{
    for (const float rate : {22050.0f, 44100.0f, 96000.0f})
    {
        Q7EffectBench bench(atRate(rate));
        auto& phaser = bench.create<VintagePhaser>();
        bench.setParameter("Rate", 1.0f);
        bench.setParameter("Depth", 1.0f);
        const auto b1 = perSample(bench, noise(1024, 0.5f, 2), [&] { return phaser.firstCoefficient(0); });
        // The coefficient ramps linearly between updates: its slope changes only where
        // an update falls, at sample 64 k (the first update runs at sample 0).
        for (std::size_t i = 2; i < b1.size(); ++i)
        {
            // Two earlier samples are needed, so i starts at 2. On a straight ramp the two
            // differences cancel and bend is about 0; at multiples of 64 a bend is allowed, not
            // demanded. The interval counts samples, so it lasts 2.9 ms at 22050 Hz and 0.67 ms at
            // 96000 Hz.
            const float bend = std::abs((b1[i] - b1[i - 1]) - (b1[i - 1] - b1[i - 2]));
            if (i % VintagePhaser::updateInterval != 0)
            {
                EXPECT_LT(bend, 1e-6f) << rate << " Hz, sample " << i;
            }
        }
    }
}

TEST(VintagePhaser, OffsetTypeRateTurnsTheOffsetIntoARateRatio)
{
    Q7EffectBench bench;
    auto& phaser = bench.create<VintagePhaser>();
    std::vector<std::int64_t> changed;
    phaser.setListener(new DescriptorEvents(changed));
    EXPECT_EQ(bench.displayText("Offset", 0.5f), "0 deg");
    // The same normalised 0.5 reads as an angle before this and as a percentage after it, so the
    // change of descriptor must be announced, once and for Offset alone.
    bench.setParameter("OffsetType", 1.0f);
    EXPECT_EQ(changed, std::vector<std::int64_t>{VintagePhaser::Offset});
    EXPECT_EQ(bench.displayText("Offset", 0.5f), "100 %");
}
