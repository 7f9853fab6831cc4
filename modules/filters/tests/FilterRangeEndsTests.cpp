#include "modules/filters/tests/FilterTestRack.h"

#include "framework/json/Serializable.h"
#include "modules/filters/OneZeroLowpassEffect.h"
#include "modules/filters/ZntOtaFilter.h"
#include "modules/filters/ZntSh101Filter.h"
#include "modules/filters/ZntVellumVa1Filter.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

using Znt::OneZeroLowpassEffect;
using Znt::ZntEffect;
using Znt::Filter::ZntOtaFilter;
using Znt::Filter::ZntSh101Filter;
using Znt::Filter::ZntVellumVa1Filter;

// The filters whose cutoff or resonance ran away at the ends of their range (or past
// them, from a saved state), each played hard on both channels.
class FilterRangeEndsTest : public FilterTests::FilterRackFixture
{
protected:
    /** Plays blocks of loud noise (opposite on the two channels); answers whether every sample came out finite. */
    static bool playsFinite(Znt::ZntPlugin& module, int blocks)
    {
        KindTests::Stereo io(32);
        unsigned seed = 1;
        for (int b = 0; b < blocks; ++b)
        {
            for (std::size_t i = 0; i < io.left.size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                io.left[i] = 0.8f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                io.right[i] = -io.left[i];
            }
            module.controlBlockTick();
            module.renderReplacing(io.channels(), io.channels(), 0, 32);
            for (std::size_t i = 0; i < io.left.size(); ++i)
                if (!std::isfinite(io.left[i]) || !std::isfinite(io.right[i]))
                    return false;
        }
        return true;
    }
};

} // namespace

TEST_F(FilterRangeEndsTest, ValuesPastTheRangeInASavedStateReachTheFiltersAtTheRangesEnd)
{
    struct Case
    {
        const char* id;
        int index;
        const char* value;
    };
    // The states a fuzzed chunk carried, each made the NaN of a whole session.
    const Case cases[] = {
        {"@RCSMPL", OneZeroLowpassEffect::Cutoff, "1.2"}, {"@RCSMPL", OneZeroLowpassEffect::Cutoff, "1.6"},
        {"@OTAF", ZntOtaFilter::Cutoff, "1.6"},           {"@OTAF", ZntOtaFilter::Cutoff, "4.8"},
        {"@SH101F", ZntSh101Filter::Cutoff, "1.6"},       {"@SH101F", ZntSh101Filter::Rez, "4.8"},
        {"@VLMFVA1", ZntVellumVa1Filter::Cutoff, "4.8"},  {"@OTAF", ZntOtaFilter::Rez, "-3.0"},
    };
    for (const Case& c : cases)
    {
        auto* module = add<Znt::ZntPlugin>(c.id);
        ASSERT_NE(module, nullptr) << c.id;
        // ["-","-","-",1.0,"-", ...]: the effect's own values at their defaults, fully wet.
        std::string values = R"(["-", "-", "-", 1.0, "-")";
        for (int i = ZntEffect::NumEffectParameters; i < module->getNumParameters(); ++i)
            values += i == c.index ? std::string(", ") + c.value : std::string(", \"-\"");
        values += "]";
        picojson::value state;
        ASSERT_EQ(Tamber::parseJson(state, R"({"parameters": )" + values + "}"), "");
        ASSERT_TRUE(module->readState(state, true)) << c.id;
        rebuild(*module, 1);
        EXPECT_EQ(module->getParameter(c.index), std::atof(c.value) > 0 ? 1.0f : 0.0f) << c.id << " " << c.value;
        EXPECT_TRUE(playsFinite(*module, 64)) << c.id << " with " << values;
    }
}

TEST_F(FilterRangeEndsTest, EveryCornerOfTheRangePlaysFiniteAtEverySampleRate)
{
    // Every one of the filter's own values at 0 or at 1, in every combination: the top
    // cutoff at a low rate lies past Nyquist, where the recursions used to run away.
    const char* ids[] = {"@RCSMPL", "@OTAF", "@SH101F", "@VLMFVA1"};
    for (const float rate : {8000.0f, 22050.0f, 44100.0f, 96000.0f, 384000.0f})
    {
        processAt(rate);
        for (const char* id : ids)
        {
            const int own = add<Znt::ZntPlugin>(id)->getNumParameters() - ZntEffect::NumEffectParameters;
            for (int corner = 0; corner < (1 << own); ++corner)
            {
                auto* module = add<Znt::ZntPlugin>(id);
                module->setSampleRate(rate);
                module->setParameter(ZntEffect::DryWet, 1.0f);
                for (int i = 0; i < own; ++i)
                    module->setParameter(ZntEffect::NumEffectParameters + i, ((corner >> i) & 1) != 0 ? 1.0f : 0.0f);
                rebuild(*module, 1);
                EXPECT_TRUE(playsFinite(*module, 128)) << id << " at " << rate << " Hz, corner " << corner;
            }
        }
    }
}
