// The three- and four-band equalisers, built from the same light sections.
#include "dsplib/effects/eq/FourBandEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ToneGain.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/registry/LibraryEffects.h"

using Fenn::Q7M::FourBandEQ;
using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::ThreeBandEQ;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using TestSupport::toneGainDb;
using namespace TestSupport::Q7Signals;

namespace {

std::vector<float> curveOf(Q7EffectBench& bench, std::uint32_t key, std::size_t* size)
{
    const auto* values = static_cast<const float*>(bench.effect().getData(key, size));
    if (values == nullptr)
        return {};
    // The buffer holds one value more than the size counts.
    return std::vector<float>(values, values + *size / sizeof(float) + 1);
}

} // namespace

TEST(ThreeBandEQ, GainsAndOutputAtTheCentrePassTheInputBitForBit)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ThreeBandEQ>();
    // Even after a round trip through other settings, once the glide has settled.
    eq.setParameter(ThreeBandEQ::MidGain, 0.9f);
    eq.setParameter(ThreeBandEQ::LowGain, 0.1f);
    bench.run(noise(8192, 0.5f, 30));
    eq.setParameter(ThreeBandEQ::MidGain, 0.5f);
    eq.setParameter(ThreeBandEQ::LowGain, 0.5f);
    bench.run(noise(44100, 0.5f, 31));
    bench.run(silence(44100));

    const auto input = noise(22050, 0.9f, 32);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
}

TEST(ThreeBandEQ, EachBandBoostsItsOwnRegion)
{
    struct Case
    {
        ThreeBandEQ::Parameter gain;
        double boosted;
        double untouched;
        const char* why;
    };
    const Case cases[] = {
        {ThreeBandEQ::LowGain, 40.0, 3000.0, "the low shelf at 141 Hz"},
        {ThreeBandEQ::MidGain, 800.0, 60.0, "the mid peak at 800 Hz"},
        {ThreeBandEQ::HighGain, 15000.0, 300.0, "the high shelf at 6.3 kHz"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<ThreeBandEQ>();
        eq.setParameter(c.gain, 1.0f);
        EXPECT_GT(toneGainDb(bench, c.boosted), 10.0) << c.why;
        EXPECT_NEAR(toneGainDb(bench, c.untouched), 0.0, 1.5) << c.why;
    }
}

TEST(ThreeBandEQ, AMidCutIsTwiceAsDampedAsABoost)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ThreeBandEQ>();
    eq.setParameter(ThreeBandEQ::MidGain, 0.6f);
    const float boost = eq.midDamping();
    eq.setParameter(ThreeBandEQ::MidGain, 0.4f);
    EXPECT_FLOAT_EQ(eq.midDamping(), 2.0f * boost);
    eq.setParameter(ThreeBandEQ::MidQ, 0.9f);
    eq.setParameter(ThreeBandEQ::MidGain, 0.5f);
    EXPECT_FLOAT_EQ(eq.midDamping(), 1.75f - 1.7f * 0.9f) << "flat is not a cut";
}

TEST(ThreeBandEQ, MonoModeTakesTheFirstOutputAndGivesItToBoth)
{
    for (const float mono : {0.5f, 1.0f})
    {
        Q7EffectBench bench;
        auto& eq = bench.create<ThreeBandEQ>();
        eq.setParameter(ThreeBandEQ::MidGain, 0.8f);
        eq.setParameter(ThreeBandEQ::MonoMode, mono);
        bench.prepare();
        // In place, as the synth chains run it: the left channel carries the signal.
        const auto input = Q7AudioBuffer::fromChannels({noise(8192, 0.5f, 33), noise(8192, 0.5f, 34)});
        Q7RunOptions inPlace;
        inPlace.inPlace = true;
        const auto result = bench.run(input, inPlace);
        EXPECT_EQ(result.output.channel(1), result.output.channel(0)) << mono;
        EXPECT_GT(rms(result.output.channel(0)), 0.1f);
    }
}

TEST(ThreeBandEQ, AChangeMadeInSilenceKeepsTheEffectWorkingUntilItsGlideSettles)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ThreeBandEQ>();
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto rest = bench.run(silence(44100), flagged);
    EXPECT_TRUE(rest.reportedSilent(rest.blockFlags.size() - 1));

    eq.setParameter(ThreeBandEQ::Output, 0.7f);
    const auto gliding = bench.run(silence(2048), flagged);
    EXPECT_FALSE(gliding.reportedSilent(0)) << "the glide is processed";
    const auto settled = bench.run(silence(44100), flagged);
    EXPECT_TRUE(settled.reportedSilent(settled.blockFlags.size() - 1)) << "and then it rests again";
}

TEST(ThreeBandEQ, CurvePointCountsOutsideTheBufferAreRefused)
{
    Q7EffectBench bench;
    bench.create<ThreeBandEQ>();
    struct Case
    {
        std::int32_t points;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        {0, false, "no point"},
        {-5, false, "negative"},
        {513, false, "one more than the buffer holds"},
        {1 << 20, false, "far beyond the buffer"},
        {1, true, "one point"},
        {512, true, "the whole buffer"},
        {100, true, "a display's width"},
    };
    std::int32_t expected = ThreeBandEQ::maxCurvePoints;
    for (const auto& c : cases)
    {
        EXPECT_EQ(bench.writeValue(ThreeBandEQ::curvePointsKey, c.points), c.taken) << c.why;
        if (c.taken)
            expected = c.points;
        EXPECT_EQ(bench.readValue<std::int32_t>(ThreeBandEQ::curvePointsKey), expected) << c.why;
        std::size_t size = 0;
        const auto curve = curveOf(bench, ThreeBandEQ::curveKey, &size);
        EXPECT_EQ(size, static_cast<std::size_t>(expected - 1) * sizeof(float)) << c.why;
    }
    EXPECT_FALSE(bench.writeData(ThreeBandEQ::curvePointsKey, nullptr, 4));
    EXPECT_FALSE(bench.writeValue(12u, std::int32_t{5}));
}

TEST(ThreeBandEQ, TheDrawnCurveShowsTheBellAndBothShelves)
{
    Q7EffectBench bench;
    auto& eq = bench.create<ThreeBandEQ>();
    eq.setParameter(ThreeBandEQ::MidGain, 1.0f);
    eq.setParameter(ThreeBandEQ::LowGain, 0.0f);
    eq.setParameter(ThreeBandEQ::HighGain, 1.0f);
    std::size_t size = 0;
    const auto curve = curveOf(bench, ThreeBandEQ::curveKey, &size);
    ASSERT_EQ(curve.size(), 512u);
    // The shelves run out at twice their gain at the ends; the bell stands at its centre.
    EXPECT_NEAR(curve.front(), -15.0, 0.5);
    EXPECT_NEAR(curve.back(), 15.0, 0.5);
    const int centre = static_cast<int>((0.867f * 0.5f + 0.1f) * 511.0f + 0.5f);
    EXPECT_GT(curve[static_cast<std::size_t>(centre)], 14.0f);

    // One point: the bell's height plus eL + 3 eH.
    ASSERT_TRUE(bench.writeValue(ThreeBandEQ::curvePointsKey, std::int32_t{1}));
    const auto one = curveOf(bench, ThreeBandEQ::curveKey, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_FLOAT_EQ(one[0], 15.0f + (-7.5f) + 3.0f * 7.5f);

    // Flat settings draw a flat line.
    for (const auto p : {ThreeBandEQ::MidGain, ThreeBandEQ::LowGain, ThreeBandEQ::HighGain})
        eq.setParameter(p, 0.5f);
    ASSERT_TRUE(bench.writeValue(ThreeBandEQ::curvePointsKey, std::int32_t{300}));
    for (const float v : curveOf(bench, ThreeBandEQ::curveKey, &size))
        EXPECT_EQ(v, 0.0f);
}

TEST(ThreeBandEQ, TheMarkersFollowThePointCount)
{
    Q7EffectBench bench;
    bench.create<ThreeBandEQ>();
    ASSERT_TRUE(bench.writeValue(ThreeBandEQ::curvePointsKey, std::int32_t{101}));
    const auto markers = bench.readData(ThreeBandEQ::markersKey);
    ASSERT_EQ(markers.size(), 24u);
    std::int32_t m[6];
    std::memcpy(m, markers.data(), sizeof m);
    const std::int32_t expected[6] = {0, 57, 10, 97, 67, 100};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
}

TEST(FourBandEQ, TheDefaultsBandLimitTheOutputWithOnePoleCutsAt100And2000Hz)
{
    Q7EffectBench bench;
    bench.create<FourBandEQ>();
    const double middle = toneGainDb(bench, 450.0);
    EXPECT_NEAR(middle, -0.3, 0.5) << "between the cuts, close to flat";
    // One pole each: -3 dB at the corners, then 6 dB per octave.
    EXPECT_NEAR(toneGainDb(bench, 100.0), -3.0, 1.0);
    EXPECT_NEAR(toneGainDb(bench, 2000.0), -3.0, 1.0);
    EXPECT_NEAR(toneGainDb(bench, 25.0), -12.3, 1.5);
    EXPECT_NEAR(toneGainDb(bench, 8000.0), -12.3, 1.5);
}

TEST(FourBandEQ, EachPeakActsAtItsOwnFrequency)
{
    struct Case
    {
        FourBandEQ::Parameter gain;
        FourBandEQ::Parameter frequency;
        float at;
        double hz;
        const char* why;
    };
    const Case cases[] = {
        {FourBandEQ::MidGain, FourBandEQ::MidFreq, 0.3f, 240.0, "the first peak"},
        {FourBandEQ::HiMidGain, FourBandEQ::HiMidFreq, 0.7f, 2600.0, "the second peak"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<FourBandEQ>();
        // The cuts opened wide, so the peaks are heard alone.
        eq.setParameter(FourBandEQ::LowCut, 0.0f);
        eq.setParameter(FourBandEQ::HighCut, 1.0f);
        eq.setParameter(c.frequency, c.at);
        eq.setParameter(c.gain, 0.0f);
        EXPECT_LT(toneGainDb(bench, c.hz), -10.0) << c.why;
        eq.setParameter(c.gain, 1.0f);
        EXPECT_GT(toneGainDb(bench, c.hz), 10.0) << c.why;
        EXPECT_NEAR(toneGainDb(bench, c.hz * 16.0 > 20000.0 ? c.hz / 16.0 : c.hz * 16.0), 0.0, 1.5) << c.why;
    }
}

TEST(FourBandEQ, ItsCurveAlwaysHas512PointsAndShowsTheCuts)
{
    Q7EffectBench bench;
    bench.create<FourBandEQ>();
    EXPECT_EQ(bench.readValue<std::int32_t>(FourBandEQ::curvePointsKey), 512);
    for (const std::uint32_t key : {FourBandEQ::curveKey, kxFourCC("eqcv")})
    {
        std::size_t size = 0;
        const auto curve = curveOf(bench, key, &size);
        EXPECT_EQ(size, 511u * 4u);
        ASSERT_EQ(curve.size(), 512u);
        // 20 Hz lies well below the low cut and 20 kHz well above the high cut.
        EXPECT_LT(curve.front(), -20.0f);
        EXPECT_LT(curve.back(), -15.0f);
        EXPECT_GT(curve[170], -6.0f) << "about 200 Hz, between the cuts";
    }
    EXPECT_FALSE(bench.writeValue(FourBandEQ::curvePointsKey, std::int32_t{100})) << "its count is fixed";
    // Stored displays know the high cut by this label.
    EXPECT_STREQ(bench.effect().getParameterInfo(FourBandEQ::HighCut)->label, "Hig hCut");
    EXPECT_EQ(bench.readData(99u).size(), 0u);
}

TEST(FourBandEQ, LowCutAboveHighCutStillRunsBothAsANarrowBand)
{
    Q7EffectBench bench;
    auto& eq = bench.create<FourBandEQ>();
    eq.setParameter(FourBandEQ::LowCut, 1.0f);  // 1000 Hz
    eq.setParameter(FourBandEQ::HighCut, 0.0f); // 200 Hz
    const auto output = bench.run(noise(44100, 0.5f, 35)).output.channel(0);
    EXPECT_TRUE(allFinite(output));
    EXPECT_GT(rms(output), 1e-3f);
    EXPECT_LT(rms(output), 0.1f * rms(noise(44100, 0.5f, 35)));
}

TEST(FourBandEQ, NeitherThePartEQNorTheHarmonicEQIsInTheRegistry)
{
    Fenn::Q7M::Q7Registry registry;
    Fenn::Q7M::registerLibraryEffects(registry);
    EXPECT_EQ(registry.kindOf("FourBandEQ"), -1);
    EXPECT_EQ(registry.kindOf("HarmonicEQ"), -1);
    EXPECT_EQ(registry.kindOf("ThreeBandEQ"), Fenn::Q7M::Q7Registry::Effect);
}
