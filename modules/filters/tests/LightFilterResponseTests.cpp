#include "modules/filters/tests/FilterTestRack.h"

#include "framework/tuning/TuningScale.h"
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
// sweep of small signals, wherever the curve is above -40 dB.
TEST_F(LightFilterResponseTest, TheDisplayedCurveMatchesAMeasuredSineSweep)
{
    struct Case
    {
        const char* why;
        const char* id;
        int parameter;
        float value;
    };
    const Case cases[] = {
        {"vowels halfway between two rows", "@Formant", Znt::FormantFilterEffect::Morph, 0.5f},
        {"the RC high-pass", "@RCSMPL", Znt::OneZeroLowpassEffect::Mode, 0.5f},
        {"the RC band-pass", "@RCSMPL", Znt::OneZeroLowpassEffect::Mode, 1.0f},
        {"a resonant two-pole", "@2PLP", Znt::PoleZeroFilter::Radius, 0.6f},
        {"a deep two-zero dip", "@2ZHP", Znt::PoleZeroFilter::Radius, 0.9f},
    };
    const auto& scale = Tamber::TuningScale::defaultScale();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto* module = add<Znt::ZntFilter>(c.id);
        ASSERT_NE(module, nullptr);
        module->setParameter(c.parameter, c.value);
        const auto provider = module->getWaveformProvider(0, 0, 1);
        int compared = 0;
        for (int i = 40; i < 256; i += 12)
        {
            const float hz = scale.noteToFrequency(128.0f * static_cast<float>(i) / 255.0f);
            const float curve = provider->getSample(static_cast<std::uint64_t>(i));
            if (curve < -40.0f)
                continue;
            module->resetAllVoices();
            EXPECT_NEAR(gainDb(*module, hz, 0.001), curve, 0.5) << hz << " Hz";
            ++compared;
        }
        EXPECT_GE(compared, 10);
    }
}
