/*
 * Runs sines through an expander on a test bench and compares the output level, the gain meter and
 * the Ratio texts with worked values. Every test builds its own bench, so no envelope or setting
 * carries over from another. Where audio runs, the parameters are set before the first sample.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/Expander.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Expander;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

} // namespace

TEST(Expander, RatioZeroOrRangeZeroChangesNothingFarBelowTheThreshold)
{
    struct Case
    {
        Expander::Parameter parameter;
        const char* why;
    };
    const Case cases[] = {
        {Expander::Ratio, "exponent 0: every level keeps gain 1"},
        {Expander::Range, "a floor of 0 dB: the gain cannot fall"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& expander = bench.create<Expander>();
        expander.setParameter(c.parameter, 0.0f);
        bench.prepare();
        // -50 dB, 30 dB under the default threshold.
        const auto input = sine(22050, 440.0, rate, 0.00316f);
        // The vectors must be equal sample for sample, so a gain merely close to 1 fails.
        EXPECT_EQ(bench.run(input).output.channel(0), input) << c.why;
    }
}

TEST(Expander, AboveTheThresholdOnlyTheOutputGainApplies)
{
    Q7EffectBench bench;
    auto& expander = bench.create<Expander>();
    expander.setParameter(Expander::Output, 0.65f); // +6 dB
    bench.prepare();
    const auto input = sine(22050, 1000.0, rate, 0.316f); // -10 dB
    const auto output = bench.run(input).output.channel(0);
    // Both peaks come from the same last 11025 samples, so the start is left out and the sine is
    // sampled alike in both. 6 dB is 10^(6/20), about 1.995.
    EXPECT_NEAR(peak(slice(output, 11025, 11025)) / peak(slice(input, 11025, 11025)), std::pow(10.0f, 0.3f), 1e-4f);
}

TEST(Expander, SilenceAfterSoundFallsToTheFloorAndTheMeterReadsIt)
{
    Q7EffectBench bench;
    bench.create<Expander>();
    auto input = sine(22050, 1000.0, rate, 0.5f);
    const auto quiet = sine(44100, 1000.0, rate, 0.0001f); // -80 dB
    input.insert(input.end(), quiet.begin(), quiet.end());
    const auto output = bench.run(input).output.channel(0);
    // At the default Range the floor is 20 dB down.
    EXPECT_NEAR(peak(slice(output, 55125, 11025)), 0.0001f * 0.1f, 1e-7f);
    // Reading this meter changes it, so the order of the two reads matters. The first shows the
    // gain 0.1 as -20 dB / 100; the second finds (0.1 + 1) / 2 = 0.55, about -5.19 dB, or -0.052.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("rmet")), -0.2f, 1e-4f);
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("rmet")), 20.0f * std::log10(0.55f) / 100.0f, 1e-4f)
        << "the held gain moved halfway back to 1";
}

TEST(Expander, RatioTextsReadAsExpansionRatios)
{
    Q7EffectBench bench;
    bench.create<Expander>();
    EXPECT_EQ(bench.displayText("Ratio", 0.505f), "1:2.0 ");
    EXPECT_EQ(bench.displayText("Ratio", 1.0f), "1:100 ");
    bench.setParameterText("Ratio", "1:4");
    // The value is (1 - 1/ratio) / 0.99, here about 0.758; a bare "2" below is taken as 1:2.
    EXPECT_NEAR(bench.getParameter("Ratio"), 0.75f / 0.99f, 1e-5f);
    bench.setParameterText("Ratio", "2");
    EXPECT_NEAR(bench.getParameter("Ratio"), 0.5f / 0.99f, 1e-5f);
}
