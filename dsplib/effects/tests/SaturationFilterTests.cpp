/*
 * Drives the saturation filter through a test bench and checks how a menu change is carried out
 * without a click. The filter's fade state runs as a ring: Switched, then Running once audio has
 * faded in, then WaitingForIdle after a menu change has faded it out, and back to Switched when
 * idle() is called. Several tests therefore run audio in blocks with the bench's own idle calls
 * off, so that they decide when the acknowledgement comes. The others check the cutoff formula,
 * the output gain, the single-frame entry point and the display texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/filter/SaturationFilter.h"

using Fenn::Q7M::SaturationFilter;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rateHz;
// 0.03 x 44100 = 1323, which is exactly three of the 441-sample blocks used below.
constexpr std::int64_t fadeSamples = 1323; // 30 ms

// Item numbers as appliedResponse() reports them. They have gaps, so a value is the position in
// the menu and not a running count of these names.
enum Response
{
    LP4 = 0,
    LP2 = 2,
    HP2 = 10
};

// Turns a menu position into the normalised parameter value: item 2 gives 2 / 22 = 0.091, and item
// 22 gives 1.0, the end of the menu.
float responseItem(int index)
{
    return static_cast<float>(index) / 22.0f;
}

// With idle off, a switch stays in WaitingForIdle until the test itself calls idle().
Q7RunOptions withoutIdleInBlocksOf441()
{
    Q7RunOptions options;
    options.idleBetweenBlocks = false;
    options.blockSize = 441;
    return options;
}

} // namespace

TEST(SaturationFilter, TheFirstBlocksFadeInFromSilence)
{
    Q7EffectBench bench;
    auto& filter = bench.create<SaturationFilter>();
    EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::Switched);
    const auto out = bench.run(sine(4410, 1000.0, rateHz, 0.5f), withoutIdleInBlocksOf441()).output.channel(0);
    // The first 100 samples are under 8 % of the 1323-sample fade, while the window at 2000 lies
    // behind it.
    EXPECT_LT(peak(slice(out, 0, 100)), peak(slice(out, 2000, 441)) * 0.2f);
    EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::Running);
}

TEST(SaturationFilter, AMenuChangeFadesOutWaitsSilentlyForIdleAndFadesIn)
{
    Q7EffectBench bench;
    auto& filter = bench.create<SaturationFilter>();
    const auto tone = sine(44100, 200.0, rateHz, 0.5f);
    // This first run uses up the fade-in, so that the level taken from the next one is the steady
    // level.
    bench.run(tone, withoutIdleInBlocksOf441());
    const float level = rms(slice(bench.run(tone, withoutIdleInBlocksOf441()).output.channel(0), 0, 4410));
    // The checks below are relative to this level and would mean nothing if it were close to zero.
    ASSERT_GT(level, 0.01f);

    bench.setParameter("FilterAlgorithm", responseItem(LP2));
    const auto out = bench.run(tone, withoutIdleInBlocksOf441()).output.channel(0);
    EXPECT_GT(rms(slice(out, 0, 441)), 0.5f * level) << "the fade-out starts at full level";
    // Samples 1000 to 1299 end just before the fade does; a linear fade would already be down to 1
    // - 1000 / 1323 = 0.24 at their start.
    EXPECT_LT(rms(slice(out, 1000, 300)), 0.3f * level) << "and is nearly silent after 25 ms";
    EXPECT_TRUE(isSilent(slice(out, fadeSamples + 1, 44100 - fadeSamples - 1), 0.0f)) << "then silent, exactly";
    EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::WaitingForIdle);
    EXPECT_EQ(filter.appliedResponse(), LP4) << "nothing applied without idle";

    const auto still = bench.run(tone, withoutIdleInBlocksOf441()).output.channel(0);
    EXPECT_TRUE(isSilent(still, 0.0f)) << "without idle it stays silent for good";

    filter.idle();
    // Read before the next run, because processing moves the state on to Running.
    EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::Switched);
    const auto back = bench.run(tone, withoutIdleInBlocksOf441()).output.channel(0);
    EXPECT_EQ(filter.appliedResponse(), LP2);
    EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::Running);
    EXPECT_LT(rms(slice(back, 0, 300)), 0.5f * rms(slice(back, 4410, 4410))) << "it fades back in";
    EXPECT_GT(rms(slice(back, 4410, 4410)), 0.01f);
}

TEST(SaturationFilter, EveryMenuStartsTheSwitchAndIdleOutsideOneDoesNothing)
{
    for (const char* menu : {"FilterType", "FilterAlgorithm", "DistortionMode"})
    {
        Q7EffectBench bench;
        auto& filter = bench.create<SaturationFilter>();
        bench.run(noise(4410), withoutIdleInBlocksOf441());
        filter.idle();
        EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::Running) << "idle has nothing to acknowledge";
        bench.setParameter(menu, 0.5f);
        // 4410 samples outlast the fade-out of 1323, so the state has reached the wait by the end
        // of the run.
        bench.run(noise(4410), withoutIdleInBlocksOf441());
        EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::WaitingForIdle) << menu;
    }
}

TEST(SaturationFilter, CutoffAndResonanceMovedWhileASwitchWaitsAreAppliedWithIt)
{
    Q7EffectBench bench;
    auto& filter = bench.create<SaturationFilter>();
    bench.run(noise(4410), withoutIdleInBlocksOf441());
    bench.setParameter("FilterType", 1.0f); // VCF
    bench.run(noise(4410), withoutIdleInBlocksOf441());
    ASSERT_EQ(filter.fadeStateNow(), SaturationFilter::WaitingForIdle);
    bench.setParameter("CutoffFrequency", 0.5f);
    filter.idle();
    // One block is enough for the waiting model and the new cutoff to be taken over together.
    bench.run(noise(441), withoutIdleInBlocksOf441());
    EXPECT_EQ(filter.appliedModel(), SaturationFilter::VCF);
    const float x = bench.plainValue("CutoffFrequency") / 44100.0f;
    EXPECT_FLOAT_EQ(filter.cutoffSetting(), x * x * x);
    // The cube and the power of 0.33 nearly cancel, leaving about 1.95 x. For 20 kHz at 44.1 kHz,
    // 0.0933^0.33 is 0.457 and the result 0.891.
    EXPECT_NEAR(filter.vcfFilter(0).cutoff, 1.95f * std::pow(x * x * x, 0.33f), 1e-5f);
}

TEST(SaturationFilter, OutputGainHalfMultipliesTheSignalByAHalf)
{
    std::vector<float> outputs[2];
    for (int i = 0; i < 2; ++i)
    {
        Q7EffectBench bench;
        bench.create<SaturationFilter>();
        bench.setParameter("OutputGain", i == 0 ? 1.0f : 0.5f);
        // Both passes use the same noise seeds, so the outputs differ by the gain alone. This run
        // is discarded to let the filter settle.
        bench.run(noise(44100, 0.5f, 3));
        outputs[i] = bench.run(noise(8192, 0.5f, 4)).output.channel(0);
    }
    ASSERT_GT(rms(outputs[0]), 0.01f);
    for (std::size_t i = 0; i < outputs[0].size(); i += 97)
        ASSERT_NEAR(outputs[1][i], 0.5f * outputs[0][i], 1e-6f) << i;

    Q7EffectBench bench;
    bench.create<SaturationFilter>();
    EXPECT_EQ(bench.displayText("OutputGain", 0.5f), "-12.0 dB");
}

TEST(SaturationFilter, TheCutoffIsAFractionOfTheRateCubedAndFollowsARateChange)
{
    Q7EffectBench bench;
    auto& filter = bench.create<SaturationFilter>();
    // 20000 / 44100 = 0.4535, and its cube is 0.0933.
    EXPECT_NEAR(filter.cutoffSetting(), 0.0933f, 1e-4f) << "20 kHz at 44.1 kHz";
    bench.run(noise(4410));
    EXPECT_NEAR(filter.vcfFilter(0).cutoff, 0.89f, 0.005f) << "about 0.89 of Nyquist";

    bench.setSampleRate(96000.0f);
    const float x = 20000.0f / 96000.0f;
    // The setting follows the new rate without a run in between: 0.2083 cubed is 0.00904.
    EXPECT_FLOAT_EQ(filter.cutoffSetting(), x * x * x) << "the cutoff stays at 20 kHz";
}

TEST(SaturationFilter, ProcessFrameRunsTheVcfModelWithoutOutputGainRightAfterTheSetUp)
{
    Q7EffectBench bench;
    auto& filter = bench.create<SaturationFilter>();
    bench.setParameter("OutputGain", 0.0f);
    const auto input = sine(4410, 300.0, rateHz, 0.5f);
    std::vector<float> out;
    float inL = 0.0f, inR = 0.0f, outL = 0.0f, outR = 0.0f;
    // The pointers stay fixed on these four variables; the loop changes the values behind them for
    // each frame.
    float* in[2] = {&inL, &inR};
    float* outs[2] = {&outL, &outR};
    for (float x : input)
    {
        inL = inR = x;
        filter.processFrame(in, outs);
        out.push_back(outL);
    }
    EXPECT_GT(rms(slice(out, 2205, 2205)), 0.01f) << "not silent, and no output gain of 0";
    EXPECT_EQ(filter.vcfFilter(0).appliedSaturation, 5) << "the VCF model's character was applied";
    EXPECT_EQ(filter.appliedModel(), SaturationFilter::DCF) << "whatever Filter Mode says";
}

TEST(SaturationFilter, SaturationTypesShowTheSharedNames)
{
    Q7EffectBench bench;
    bench.create<SaturationFilter>();
    // Texts without a unit end in a space, which the comparison includes.
    EXPECT_EQ(bench.displayText("DistortionMode"), "Overdrive ");
    EXPECT_EQ(bench.displayText("DistortionMode", 0.0f), "Resample ");
    EXPECT_EQ(bench.displayText("FilterAlgorithm", 1.0f), "HP1_AP3 ");
    EXPECT_EQ(bench.displayText("FilterType", 1.0f), "VCF ");
    EXPECT_EQ(bench.displayText("ResonanceFactor"), "1.0 ");
    EXPECT_EQ(bench.displayText("CutoffFrequency"), "20.0 kHz");
}
