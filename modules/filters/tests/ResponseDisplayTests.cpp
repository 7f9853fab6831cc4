/*
 * Checks the response curve that filter modules offer for display. One test compares it with a
 * measured sine sweep for two module identifiers; the other follows a parameter change through to
 * a recomputed curve. The provider holds its own data version, so a change in the module reaches
 * the samples only through updateDataVersion.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "engine/modules/filters/FilterResponseProvider.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/ZntButterFilter.h"
#include "modules/filters/ZntKelFilter.h"

#include <cmath>

namespace {

class ResponseDisplayTest : public FilterTests::FilterRackFixture
{
};

} // namespace

// The curve a display draws against what the filter does to a stepped sine sweep of
// small signals, at the module's defaults, wherever the response is above -40 dB
// (further down the measurement drowns in the passband's leakage).
TEST_F(ResponseDisplayTest, TheDefaultCurveMatchesAMeasuredSineSweepWithinHalfADecibel)
{
    for (const char* id : {"@TRF", "@KELF"})
    {
        SCOPED_TRACE(id);
        auto* module = add<Znt::ZntFilter>(id);
        ASSERT_NE(module, nullptr);
        EXPECT_GE(expectCurveMatchesSweep(*module), 12);
    }
}

TEST_F(ResponseDisplayTest, TheCurveRecomputesOnlyWhenTheDataVersionMoves)
{
    auto* module = add<Znt::Filter::ZntKelFilter>("@KELF");
    auto provider = module->getWaveformProvider(3, 17, 0);
    EXPECT_EQ(provider->getDataVersion(), module->getDataVersion()) << "computed at creation";
    int changes = 0;
    provider->setChangeCallback([&changes](Tamber::SampleProvider&) { ++changes; });
    const float before = provider->getSample(100);

    // Moves the module's version past the one the provider holds. The first updateDataVersion
    // below recomputes, fires the callback and returns true; the second hands over the same
    // number, so it returns false and changes stays at 1.
    module->setParameter(Znt::Filter::ZntKelFilter::Cutoff, 0.2f);
    EXPECT_EQ(provider->getSample(100), before) << "nothing changes before the display hands over the version";
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion()));
    EXPECT_EQ(changes, 1);
    EXPECT_LT(provider->getSample(100), before - 10.0f) << "a lower cutoff cuts note 50";

    module->setParameter(Znt::ZntEffect::DryWet, 0.3f);
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion())) << "Dry/Wet does not shape the response";
    EXPECT_EQ(module->getNumWaveforms(), 1);
    EXPECT_EQ(module->getWaveformName(0), module->getProgramName());
    // The bound also rejects a negative infinity or a NaN, since either makes the comparison
    // false.
    for (std::uint64_t i = 0; i < provider->getNumSamples(); ++i)
        ASSERT_GE(provider->getSample(i), -150.0f) << i;
}
