/*
 * Sets one parameter on each of five filter setups and has the rack fixture compare the response
 * curve the module displays with the one measured from its rendered output.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/FormantFilterEffect.h"
#include "modules/filters/OneZeroLowpassEffect.h"
#include "modules/filters/polezero/PoleZeroFilter.h"

#include <cmath>

namespace {

class LightFilterResponseTest : public FilterTests::FilterRackFixture
{
};

} // namespace

// The curve the default display draws against what the voices do to a stepped sine
// sweep of small signals, away from their defaults.
TEST_F(LightFilterResponseTest, TheDisplayedCurveMatchesAMeasuredSineSweep)
{
    struct Case
    {
        const char* why;
        const char* id;
        int parameter;
        float value;
    };
    // Mode spreads three filters over 0 to 1, so 0.5 and 1.0 both move the RC filter off its
    // default low-pass.
    const Case cases[] = {
        {"vowels halfway between two rows", "@Formant", Znt::FormantFilterEffect::Morph, 0.5f},
        {"the RC high-pass", "@RCSMPL", Znt::OneZeroLowpassEffect::Mode, 0.5f},
        {"the RC band-pass", "@RCSMPL", Znt::OneZeroLowpassEffect::Mode, 1.0f},
        {"a resonant two-pole", "@2PLP", Znt::PoleZeroFilter::Radius, 0.6f},
        {"a deep two-zero dip", "@2ZHP", Znt::PoleZeroFilter::Radius, 0.9f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Each case adds a module of its own, so no setting or delay content carries over.
        auto* module = add<Znt::ZntFilter>(c.id);
        ASSERT_NE(module, nullptr);
        module->setParameter(c.parameter, c.value);
        EXPECT_GE(expectCurveMatchesSweep(*module, 0.001), 10);
    }
}
