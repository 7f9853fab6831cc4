/*
 * Checks the parametric equaliser against its own input, against reference filters with known
 * settings, and through the data keys for its response curve, meters and three-band mode. A
 * parameter change on a running effect glides in after one block, while one followed by prepare()
 * is in force from the first sample, and several tests depend on that difference. Runs and reads
 * on one bench share state, so their order matters, above all for the meters, where a read changes
 * the value.
 */
#include "dsplib/effects/eq/ParametricEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::EQBand;
using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::ParametricEQ;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

Q7BenchSettings at(float rate)
{
    Q7BenchSettings settings;
    settings.sampleRate = rate;
    return settings;
}

// The curve buffer holds one value more than getData(27) reports.
const float* responseCurve(Q7EffectBench& bench, std::size_t* size)
{
    return static_cast<const float*>(bench.effect().getData(ParametricEQ::responseCurveKey, size));
}

} // namespace

TEST(ParametricEQ, DefaultsPassTheInputBitForBit)
{
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    const auto input = noise(44100, 0.9f, 11);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
    EXPECT_EQ(result.allocations, 0u);
}

TEST(ParametricEQ, AGainChangeStartsAfterOneBlockAndArrivesAfter884Samples)
{
    // A reference that took +9 dB on its low-mid bell at reset, with no glide.
    Q7EffectBench reference;
    reference.create<ParametricEQ>();
    reference.setParameter("LowMidGain", 0.75f);
    // prepare() puts the gain in force at once, so the reference has its final coefficients from
    // the first sample.
    reference.prepare();

    // The impulse meets zero states in both, so their outputs agree exactly once the
    // gliding bell uses the final coefficients.
    struct Case
    {
        std::int64_t impulseInGlide;
        bool matches;
    };
    // Glide samples count from 0 after the first 64-sample block. An impulse at 882 still meets
    // coefficients that are not final, and the filter states carry the difference through the
    // tail; at 883, the 884th sample, the two outputs agree bit for bit.
    const Case cases[] = {{882, false}, {883, true}, {1500, true}};
    Q7RunOptions blocks;
    blocks.blockSize = 64;
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        bench.create<ParametricEQ>();
        bench.setParameter("LowMidGain", 0.75f);
        const auto input = impulse(64 + 2048, 64 + c.impulseInGlide);
        const auto result = bench.run(input, blocks);
        // Clears what the previous case's impulse left ringing in the reference, which the cases
        // share.
        reference.prepare();
        const auto expected = reference.run(input, blocks);
        const auto tail = [&](const std::vector<float>& v) { return slice(v, 64 + c.impulseInGlide, 512); };
        EXPECT_EQ(tail(result.output.channel(0)) == tail(expected.output.channel(0)), c.matches)
            << "impulse at glide sample " << c.impulseInGlide;
    }

    // The first block after the change still runs the old (flat) design.
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    bench.setParameter("LowMidGain", 0.75f);
    const auto input = noise(64, 0.5f, 2);
    EXPECT_EQ(bench.run(input, blocks).output.channel(0), input);
    EXPECT_NE(bench.run(input, blocks).output.channel(0), input);
}

TEST(ParametricEQ, TheResponseCurveEndsJustBelowNyquistAtLowRates)
{
    Q7EffectBench bench(at(32000.0f));
    bench.create<ParametricEQ>();
    bench.setParameter("HighCutFreq", 0.0f); // 120 Hz, 12 dB per octave
    bench.setParameter("HighCutIn", 1.0f);
    std::size_t size = 0;
    const float* curve = responseCurve(bench, &size);
    ASSERT_NE(curve, nullptr);
    // The reported size is 2044 bytes for 511 values, yet curve[511] is a valid read and is the
    // last of the 512 points.
    EXPECT_EQ(size, 511u * 4u);

    EQBand reference(32000.0f);
    reference.design(EQBand::Lowpass, true, 2.0f * 120.0f / 32000.0f, 1.414f, 0.0f);
    auto dbAt = [&](float hz) {
        const float f = 2.0f * hz / 32000.0f;
        float m = 0.0f;
        // The check relies on this call filling m although its last argument is 0; an untouched m
        // would give log10(0), minus infinity.
        reference.magnitudeResponse(&f, &m, 0);
        return 20.0f * std::log10(m);
    };
    // 0.4995 x 32000: the last of the 512 points is 15984 Hz, not 16000.
    EXPECT_NEAR(curve[511], dbAt(15984.0f), 0.002f);
    EXPECT_GT(std::abs(curve[511] - dbAt(16000.0f)), 0.01f);
    EXPECT_NEAR(curve[0], dbAt(20.0f), 0.002f);
}

TEST(ParametricEQ, AFlatEqualiserDrawsAFlatCurve)
{
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    std::size_t size = 0;
    const float* curve = responseCurve(bench, &size);
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(curve[k], 0.0f) << k;
}

TEST(ParametricEQ, CurvePointCountsOutsideOneTo512AreRefused)
{
    struct Case
    {
        std::int32_t points;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {1, true}, {100, true}, {512, true}, {513, false}, {-4, false}};
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    for (const auto& c : cases)
    {
        EXPECT_EQ(bench.writeValue<std::int32_t>(ParametricEQ::curvePointsKey, c.points), c.accepted) << c.points;
        if (c.accepted)
        {
            EXPECT_EQ(*bench.readValue<std::int32_t>(ParametricEQ::curvePointsKey), c.points);
        }
    }
    EXPECT_FALSE(bench.writeData(ParametricEQ::curvePointsKey, nullptr, 4)) << "no data";
    const std::uint8_t tooShort[2] = {1, 0};
    EXPECT_FALSE(bench.writeData(ParametricEQ::curvePointsKey, tooShort, sizeof tooShort));

    // One point still computes the shortest curve (11 values) and reports a size of 0.
    bench.writeValue<std::int32_t>(ParametricEQ::curvePointsKey, 1);
    // A start value of 99 shows that the call itself writes the 0.
    std::size_t size = 99;
    EXPECT_NE(responseCurve(bench, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(ParametricEQ, AFullScaleOutputReads0Point8602AndEachReadHalvesThePeak)
{
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    // The order of reads matters. The first one returns 0 and starts metering for both channels,
    // and a later one halves the peak of its own channel: 0.8602 - 0.0602 = 0.8, so 0.01 stands
    // for 1 dB. The right meter is still at full scale after the left one has been read twice.
    EXPECT_EQ(*bench.readValue<float>(kxFourCC("omtl")), 0.0f) << "metering starts with the first read";
    bench.run(std::vector<float>(512, 1.0f));
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("omtl")), 0.8602f, 1e-4f);
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("omtl")), 0.8f, 1e-4f) << "6 dB lower on the second read";
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("omtr")), 0.8602f, 1e-4f);
}

TEST(ParametricEQ, BellModeWidensTheLowBandsGainAndQ)
{
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    // 0.75 lies halfway from the middle to the top: +6 dB on a range of 12 dB each way, +9 dB on
    // one of 18.
    bench.setParameter("LowGain", 0.75f);
    EXPECT_EQ(bench.displayText("LowGain"), "+6.0 dB");
    bench.setParameter("LowType", 1.0f);
    EXPECT_EQ(bench.displayText("LowGain"), "+9.0 dB") << "the normalised value stays, its range grows";
    EXPECT_EQ(bench.displayText("LowQ", 1.0f), "10.00 ");
    EXPECT_TRUE(bench.effect().isParameterInfoDynamic(ParametricEQ::LowGain));
    EXPECT_FALSE(bench.effect().isParameterInfoDynamic(ParametricEQ::LowFreq));
}

TEST(ParametricEQ, SilentInputLeavesTheOutputsAloneUnlessAGlideIsPending)
{
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    const auto quiet = bench.runSilence(44100);
    EXPECT_TRUE(quiet.reportedSilent(quiet.blockFlags.size() - 1));

    bench.setParameter("HighMidGain", 0.2f);
    // 4096 samples outlast the 884-sample glide, so the run begins awake and ends silent. Skipping
    // silent blocks while a glide is pending would leave the old design in place.
    const auto woken = bench.runSilence(4096);
    EXPECT_FALSE(woken.reportedSilent(0)) << "the new design is glided in even in silence";
    EXPECT_TRUE(woken.reportedSilent(woken.blockFlags.size() - 1)) << "and then it rests again";
}

TEST(ParametricEQ, ThreeBandModeFiltersTheOwnersBuffersInPlace)
{
    Q7EffectBench bench;
    bench.create<ParametricEQ>();
    EXPECT_TRUE(bench.writeData(ParametricEQ::threeBandModeKey, nullptr, 0));
    EXPECT_EQ(bench.displayText("LowMidFreq", 1.0f), "16.0 kHz");
    // The range spans a factor of 400 and 200 Hz lies a factor of 5 above 40 Hz, so the value is
    // ln 5 / ln 400, about 0.269.
    bench.setParameter("LowMidFreq", std::log(5.0f) / std::log(400.0f)); // 200 Hz on 40..16000 Hz
    bench.setParameter("LowMidGain", 1.0f);
    bench.setParameter("Gain", 1.0f); // not part of the three-band path
    bench.prepare();
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    const auto tone = sine(44100, 200.0, 44100.0, 0.1f);
    const auto result = bench.run(tone, inPlace);
    // The peak is taken from the second half second, after the bell has settled. +18 dB turns the
    // 0.1 tone into a peak of about 0.79; an output gain applied on top would show as excess.
    const float gain = peak(slice(result.output.channel(0), 22050, 22050)) / 0.1f;
    EXPECT_NEAR(20.0f * std::log10(gain), 18.0f, 0.5f) << "the low-mid bell at 200 Hz, without the output gain";
}
