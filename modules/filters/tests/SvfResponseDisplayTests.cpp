/*
 * Checks the frequency response curve that the filter modules offer for display: 256 points in
 * decibels, half a semitone apart. A test sets parameters or settings, asks the module for a
 * provider and reads its points; the provider computes its curve at creation and keeps it until it
 * is given a newer data version. The expected values come from the filter's behaviour far from the
 * cutoff, from the position of a peak, or from comparing one curve with another. No audio is
 * rendered here.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/ZntSvf12.h"
#include "modules/filters/ZntSvf24.h"
#include "modules/filters/svf/SvfResponseProvider.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Znt::Filter::SvfResponseProvider;
using Znt::Filter::ZntSvf;
using Znt::Filter::ZntSvf12;
using Znt::Filter::ZntSvf24;

namespace {

class SvfResponseDisplayTest : public FilterTests::FilterRackFixture
{
protected:
    ZntSvf12* addTwoPole() { return add<ZntSvf12>("@SVF"); }
    ZntSvf24* addFourPole() { return add<ZntSvf24>("@SVF2"); }

    // Each call makes a new provider, so the result reflects the module's parameters at that
    // moment. A provider kept by the caller would go on showing its older curve.
    static std::vector<float> curveOf(ZntSvf& module)
    {
        const auto provider = module.getWaveformProvider(0, 0, 1);
        std::vector<float> curve;
        for (std::uint64_t i = 0; i < provider->getNumSamples(); ++i)
            curve.push_back(provider->getSample(i));
        return curve;
    }

    static void setUp(ZntSvf& module, float cutoff, float rez, float mode)
    {
        module.setParameter(ZntSvf::Cutoff, cutoff);
        module.setParameter(ZntSvf::Rez, rez);
        module.setParameter(ZntSvf::Mode, mode);
    }
};

} // namespace

TEST_F(SvfResponseDisplayTest, PointsLieHalfASemitoneApartFromNoteZero)
{
    // Point i is note i / 2, so the frequency is 440 * 2^((i / 2 - 69) / 12): point 0 gives 8.18
    // Hz and point 254, note 127, gives 12543.85 Hz.
    EXPECT_NEAR(SvfResponseProvider::frequencyOfPoint(0), 8.18f, 0.005f);
    EXPECT_NEAR(SvfResponseProvider::frequencyOfPoint(254), 12543.85f, 0.01f) << "note 127";
    EXPECT_NEAR(SvfResponseProvider::frequencyOfPoint(255), 12916.80f, 0.01f) << "note 127.5, beyond the table";
    ZntSvf12* module = addTwoPole();
    const auto provider = module->getWaveformProvider(0, 0, 1);
    EXPECT_EQ(provider->getNumSamples(), 256u);
    EXPECT_EQ(provider->getDataVersion(), module->getDataVersion()) << "computed at creation";
}

TEST_F(SvfResponseDisplayTest, TheCurveShowsEachModeWithAndWithoutTheClipping)
{
    ZntSvf12* module = addTwoPole();
    applySettings(*module, R"({"internalClipping":false})");
    setUp(*module, 0.5f, 0.5f, 0.0f);
    EXPECT_NEAR(curveOf(*module)[0], 0.0f, 0.1f) << "the low-pass passes the lowest point";
    module->setParameter(ZntSvf::Mode, 0.25f);
    // The tolerance is wider than for the low-pass because this point lies only about 2.5 octaves
    // above the 2.22 kHz cutoff, while point 0 lies about 8 octaves below it.
    EXPECT_NEAR(curveOf(*module)[255], 0.0f, 0.5f) << "the high-pass passes the highest point";

    // The clipping's slope at 0 is 1.5: small signals come out 3.52 dB louder.
    applySettings(*module, R"({"internalClipping":true})");
    module->setParameter(ZntSvf::Mode, 0.0f);
    EXPECT_NEAR(curveOf(*module)[0], 20.0f * std::log10(1.5f), 0.1f);
}

// The normaliser's damping term is 2·rez: a band-pass set to 2.22 kHz peaks near 1 kHz,
// and lower as the resonance rises.
TEST_F(SvfResponseDisplayTest, TheBandPassPeaksAtPoint168AndMovesDownAsRezRises)
{
    ZntSvf12* module = addTwoPole();
    applySettings(*module, R"({"internalClipping":false})");
    setUp(*module, 0.5f, 0.5f, 0.5f);
    const auto curve = curveOf(*module);
    const auto peak = std::max_element(curve.begin(), curve.end());
    EXPECT_EQ(peak - curve.begin(), 168) << "note 84, 1046.50 Hz";
    EXPECT_NEAR(*peak, 4.6f, 0.1f);

    module->setParameter(ZntSvf::Rez, 0.9f);
    // The name refers to the higher resonance; the peak itself is expected at a lower point.
    const auto higher = curveOf(*module);
    EXPECT_LT(std::max_element(higher.begin(), higher.end()) - higher.begin(), 168);
}

TEST_F(SvfResponseDisplayTest, ManualModeWithEveryWeightZeroReadsTheFloorEverywhere)
{
    for (ZntSvf* module : {static_cast<ZntSvf*>(addTwoPole()), static_cast<ZntSvf*>(addFourPole())})
    {
        applySettings(*module, R"({"manualMode":true})");
        // The weights are bipolar, so 0.5 means 2 * 0.5 - 1 = 0. With all three at 0 the response
        // is zero, whose logarithm has no finite value, and each point must read exactly -150 dB
        // instead.
        module->setParameter(ZntSvf::Low, 0.5f);
        module->setParameter(ZntSvf::Band, 0.5f);
        module->setParameter(ZntSvf::High, 0.5f);
        for (const float point : curveOf(*module))
            ASSERT_EQ(point, -150.0f);
    }
}

TEST_F(SvfResponseDisplayTest, TheCurveDependsOnTheParametersOnlyAndRecomputesWhenTheVersionMoves)
{
    ZntSvf24* module = addFourPole();
    setUp(*module, 0.6f, 0.7f, 0.75f);
    const auto first = curveOf(*module);
    EXPECT_EQ(curveOf(*module), first) << "two providers of the same parameters";
    // These arguments differ from the 0, 0, 1 of curveOf(). The provider is also kept, to see
    // below what happens to it when a parameter changes.
    const auto other = module->getWaveformProvider(3, 400, 0);
    for (std::uint64_t i = 0; i < 256; ++i)
        ASSERT_EQ(other->getSample(i), first[i]) << "the arguments play no part";
    applySettings(*module, R"({"accuracy":2})");
    EXPECT_EQ(curveOf(*module), first) << "the curve uses the exact sine whatever the accuracy";

    module->setParameter(ZntSvf::Cutoff, 0.3f);
    EXPECT_EQ(other->getSample(100), first[100]) << "an old provider keeps its curve";
    // The provider does not watch the module: the caller hands it the current version, and the
    // result true tells that the curve was computed again.
    EXPECT_TRUE(other->updateDataVersion(module->getDataVersion()));
    EXPECT_NE(other->getSample(100), first[100]);
    EXPECT_EQ(module->getNumWaveforms(), 1);
    EXPECT_EQ(module->getWaveformName(0), module->getProgramName());
}

TEST_F(SvfResponseDisplayTest, WithoutClippingTheFourPoleCurveIsTwiceTheTwoPoleCurve)
{
    ZntSvf12* twoPole = addTwoPole();
    ZntSvf24* fourPole = addFourPole();
    for (ZntSvf* module : {static_cast<ZntSvf*>(twoPole), static_cast<ZntSvf*>(fourPole)})
    {
        applySettings(*module, R"({"internalClipping":false})");
        setUp(*module, 0.55f, 0.8f, 0.5f);
    }
    const auto two = curveOf(*twoPole);
    const auto four = curveOf(*fourPole);
    for (std::size_t i = 0; i < two.size(); ++i)
    {
        // A point at -30 dB here already means -60 dB on the four-pole curve.
        if (two[i] > -30.0f) // below, the float spectrum's floor
        {
            EXPECT_NEAR(four[i], 2.0f * two[i], 0.05f) << i;
        }
    }
}

// At 8 kHz the highest points lie above the sample rate: they read the last bin of the
// spectrum, never past it (the vector ends at bin 4095).
TEST_F(SvfResponseDisplayTest, PointsAboveTheSampleRateReadTheLastBin)
{
    ZntSvf12* module = addTwoPole();
    // The rate has to change before the curve is requested, since the provider computes it on
    // creation.
    processAt(8000.0f);
    module->setParameter(ZntSvf::Cutoff, 0.2f);
    const auto curve = curveOf(*module);
    std::size_t first = 0;
    // Uses the mapping bin = frequency * 4096 / rate to find the first point at or past bin 4095,
    // which is 7998 Hz here. Point 238, at 7902 Hz, falls on bin 4045.9; point 239, at 8134 Hz,
    // would be 4164.5, so points 239 to 255 must share one value.
    while (first < 256 && SvfResponseProvider::frequencyOfPoint(first) * 4096.0f / 8000.0f < 4095.0f)
        ++first;
    ASSERT_LT(first, 255u) << "several points lie at or above the rate";
    for (std::size_t i = first; i < 256; ++i)
    {
        ASSERT_TRUE(std::isfinite(curve[i])) << i;
        EXPECT_EQ(curve[i], curve[first]) << i;
    }
}
