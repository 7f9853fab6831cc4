/*
 * Checks two modulators by their numbers: one interpolates along a row of up to sixteen levels,
 * the other divides a list of integers by a step count and picks or blends its entries. The
 * fixture builds both through their settings, and levels and inputs are then set as parameters.
 * Some tests call the mapping function directly; others set the input, run a control block and
 * read the voice's output. Much of the rest concerns what happens to counts, inputs and lists
 * outside the usable range.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "modules/modulators/ZntCurveInterpolator.h"
#include "modules/modulators/ZntDiscreteValueMapper.h"

#include <cmath>
#include <limits>
#include <string>

using KindTests::ProbeFilter;
using Znt::ZntCurveInterpolator;
using Znt::ZntDiscreteValueMapper;

namespace {

class InterpolatorAndMapperTest : public ModulatorTests::ModulatorFixture
{
protected:
    // Mode and point count go in as 64-bit integers without any range check here, so a test can
    // hand over 0, -3 or 40 and see what the module makes of it. The levels keep their defaults
    // until the test sets them.
    Znt::Testing::Owned<ZntCurveInterpolator> makeInterpolator(std::int64_t mode, std::int64_t points)
    {
        auto module = make<ZntCurveInterpolator>("Interp", 1);
        picojson::object settings;
        settings["interpolationMode"] = picojson::value(mode);
        settings["npts"] = picojson::value(points);
        picojson::value state(settings);
        EXPECT_TRUE(module->getSettings()->setState(state));
        return module;
    }

    // Takes raw JSON so that a test can put an unusable mapping inside well-formed settings. The
    // load must still report success: a bad list is replaced by the default, not refused.
    Znt::Testing::Owned<ZntDiscreteValueMapper> makeMapper(const std::string& settings)
    {
        auto module = make<ZntDiscreteValueMapper>("Mapper", 1);
        EXPECT_TRUE(module->getSettings()->setState(settings));
        return module;
    }

    static std::vector<float> listOf(const ZntDiscreteValueMapper& module) { return module.mapperSettings().values; }
};

} // namespace

TEST_F(InterpolatorAndMapperTest, TheDefaultLevelsPassTheInputThroughOnEveryControlBlock)
{
    auto module = make<ZntCurveInterpolator>("Interp", 1);
    auto* voice = voiceOf<ZntCurveInterpolator::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // The level parameters are contiguous and their names count from 1, so offset 15 is Level16.
    // The other tests rely on this when they write Level1 + k.
    EXPECT_EQ(module->getParameterName(ZntCurveInterpolator::Level1 + 15), "Level16");
    for (float input : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f})
    {
        module->setParameter(ZntCurveInterpolator::Input, input);
        // The output is read after a control block, so this covers the way from the parameter to
        // the voice and not just the interpolation function.
        module->controlBlockTick();
        EXPECT_NEAR(voice->getOutputValue(0), input, 1e-6f) << input;
    }
}

TEST_F(InterpolatorAndMapperTest, TheLastInputGivesTheLastLevelInUseInEveryModeAndPointCount)
{
    const float levels[] = {0.3f,  0.9f,  0.1f,  0.6f,  0.2f,  0.8f,  0.4f,  0.7f,
                            0.05f, 0.95f, 0.15f, 0.85f, 0.25f, 0.75f, 0.35f, 0.65f};
    for (std::int64_t mode : {0, 1, 2})
        for (std::int64_t points : {1, 2, 5, 16})
        {
            SCOPED_TRACE(std::to_string(mode) + " / " + std::to_string(points));
            auto module = makeInterpolator(mode, points);
            // All sixteen levels are set, and all differ, even when fewer are in use. With 5
            // points an input of 1 must give the fifth level, 0.2; reading on to the sixteenth
            // would give 0.65.
            for (int k = 0; k < 16; ++k)
                module->setParameter(ZntCurveInterpolator::Level1 + k, levels[k]);
            EXPECT_FLOAT_EQ(module->interpolateModuleLevels(1.0f), levels[points - 1]);
            EXPECT_FLOAT_EQ(module->interpolateModuleLevels(0.0f), levels[0]);
        }
}

TEST_F(InterpolatorAndMapperTest, CubicModesStayWithinRangeAndTwoPointsGiveTheirOwnCurves)
{
    // Alternating levels make the spline overshoot between them.
    auto overshooting = makeInterpolator(2, 6);
    for (int k = 0; k < 6; ++k)
        overshooting->setParameter(ZntCurveInterpolator::Level1 + k, k % 2 == 0 ? 0.0f : 1.0f);
    // Steps of 0.01 with both ends included. Written as two comparisons joined by &&, the check
    // also fails on NaN.
    for (int i = 0; i <= 100; ++i)
    {
        const float y = overshooting->interpolateModuleLevels(static_cast<float>(i) / 100.0f);
        ASSERT_TRUE(y >= 0.0f && y <= 1.0f) << i;
    }

    struct Case
    {
        std::int64_t mode;
        // Linear gives 0.2 + 0.4 × 0.25 = 0.3. Extending the levels by the same step gives -0.2
        // and 1.0 as neighbours, four values on one line, hence 0.3 again. With repeated ends the
        // factor is (t + 3t² - 2t³) / 2 at t = 0.25, which is (0.25 + 0.1875 - 0.03125) / 2 =
        // 0.203125, so 0.28125 is expected.
        float expected;
        const char* why;
    };
    // Levels 0.2 and 0.6 at a quarter of the way.
    const Case cases[] = {
        {0, 0.3f, "linear"},
        {2, 0.3f, "extrapolated ends make the spline the straight line"},
        {1, 0.2f + 0.4f * 0.203125f, "repeated ends give a flat-ended cubic"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto module = makeInterpolator(c.mode, 2);
        module->setParameter(ZntCurveInterpolator::Level1, 0.2f);
        module->setParameter(ZntCurveInterpolator::Level1 + 1, 0.6f);
        EXPECT_NEAR(module->interpolateModuleLevels(0.25f), c.expected, 1e-6f);
    }
}

TEST_F(InterpolatorAndMapperTest, PointCountsAndInputsOutsideTheirRangesReadOnlyTheLevelsThatExist)
{
    struct Case
    {
        std::int64_t mode;
        std::int64_t points;
        float input;
        float expected;
        const char* why;
    };
    // Levels k / 15, with Level1 at 0.5 for the cases of one point.
    const Case cases[] = {
        {2, 1, 0.7f, 0.5f, "cubic with one point has no neighbour before it: the point itself"},
        {1, 0, 0.7f, 0.5f, "0 points count as 1"},
        {0, 40, 1.0f, 1.0f, "more points than levels count as 16"},
        {0, -3, 0.4f, 0.5f, "a negative count as 1"},
        {0, 16, 1.5f, 1.0f, "an input above 1 is held at 1"},
        {2, 16, -0.5f, 0.5f, "an input below 0 is held at 0"},
        {2, 16, std::numeric_limits<float>::quiet_NaN(), 0.5f, "NaN reads as 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto module = makeInterpolator(c.mode, c.points);
        // By default Level1 is 0, which could not be told from a plain zero result. At 0.5 it
        // shows that the first level was really read.
        module->setParameter(ZntCurveInterpolator::Level1, 0.5f);
        EXPECT_FLOAT_EQ(module->interpolateModuleLevels(c.input), c.expected);
    }
}

TEST_F(InterpolatorAndMapperTest, WithDtTheInputShowsWhatItsOutputDoesToTheLinkedTarget)
{
    auto module = make<ZntCurveInterpolator>("Interp", 1);
    auto target = make<ProbeFilter>("Filter", 1);
    EXPECT_EQ(module->getParameterDisplay(ZntCurveInterpolator::Input, 0.8f), "80 %");
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"dt": true})")));
    // Switching dt on is not enough: without a link there is no target whose display could be
    // borrowed, so the percentage stays.
    EXPECT_EQ(module->getParameterDisplay(ZntCurveInterpolator::Input, 0.8f), "80 %") << "no link yet";
    target->setParameter(7, 1.0f);
    module->addModulationLink(target.get(), 7, 0);
    // The link scales the target's switch by the curve's output: on above 0.5.
    EXPECT_EQ(module->getParameterDisplay(ZntCurveInterpolator::Input, 0.8f), "ON");
    // Input is never set in this test; the text is worked out for the value passed in. The default
    // levels hand it on unchanged, so the target's 1.0 becomes 0.8 or 0.2, on either side of the
    // switch point.
    EXPECT_EQ(module->getParameterDisplay(ZntCurveInterpolator::Input, 0.2f), "OFF");
}

TEST_F(InterpolatorAndMapperTest, TheMapperTakesTheNearestEntryOrInterpolates)
{
    auto module = makeMapper("{}");
    auto* voice = voiceOf<ZntDiscreteValueMapper::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    struct Case
    {
        float value;
        // The index is value × 3 + 0.5 cut to an integer: 0.5 gives 2.0 and so the third entry, 3
        // / 4; 1.0 gives 3.5 and so the last.
        float expected;
    };
    // Entries 1..4 over 4; 0.17 × 3 + 0.5 = 1.01 picks the second.
    for (const Case& c : {Case{0.0f, 0.25f}, Case{0.17f, 0.5f}, Case{0.5f, 0.75f}, Case{1.0f, 1.0f}})
    {
        module->setParameter(ZntDiscreteValueMapper::Value, c.value);
        module->controlBlockTick();
        EXPECT_EQ(voice->getOutputValue(0), c.expected) << c.value;
    }
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"interpolate": true})")));
    // Position 0.5 × 3 = 1.5 lies halfway between the second and third entries: (0.5 + 0.75) / 2 =
    // 0.625.
    EXPECT_FLOAT_EQ(module->mapValue(0.5f), 0.625f);
    EXPECT_FLOAT_EQ(module->mapValue(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(module->mapValue(2.0f), 1.0f) << "a value above 1 is held at the last entry";
    EXPECT_FLOAT_EQ(module->mapValue(-1.0f), 0.25f);
    EXPECT_TRUE(module->hasCustomOutputNames());
}

TEST_F(InterpolatorAndMapperTest, AListThatCannotBeUsedFallsBackToTheDefaultWithoutInterpolation)
{
    // Quarters are exact in binary floating point, so the lists can be compared without a
    // tolerance.
    const std::vector<float> defaults{0.25f, 0.5f, 0.75f, 1.0f};
    struct Case
    {
        const char* settings;
        // Each value is entry / nsteps and may exceed 1: the default entries 1 to 4 over 2 end at
        // 2.0.
        std::vector<float> expected;
        const char* why;
    };
    const Case cases[] = {
        {R"({"mapping": "[1, 2.5]", "interpolate": true})", defaults, "an entry that is not an integer"},
        {R"({"mapping": "[3]", "interpolate": true})", defaults, "a single entry"},
        {R"({"mapping": "{\"a\": 1}", "interpolate": true})", defaults, "an object"},
        {R"({"mapping": "[1, 2", "interpolate": true})", defaults, "text that is not JSON"},
        {R"({"mapping": [1, 2], "interpolate": true})", defaults, "a mapping that is no text"},
        {R"({"nsteps": 8, "mapping": "[0, 8]"})", {0.0f, 1.0f}, "nsteps divides every entry"},
        {R"({"nsteps": 0, "mapping": "[2, 4]"})", {0.5f, 1.0f}, "nsteps 0 reads as 4"},
        {R"({"nsteps": 2, "mapping": "[1, 1.5]"})", {0.5f, 1.0f, 1.5f, 2.0f}, "a fallback keeps a usable nsteps"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto module = makeMapper(c.settings);
        EXPECT_EQ(listOf(*module), c.expected);
        if (c.expected == defaults)
        {
            // The cases that end on these values all asked for interpolation, so false shows that
            // the fallback drops that setting together with the list.
            EXPECT_FALSE(module->mapperSettings().interpolate);
            // The mapping text is replaced too, so the settings show the list really in use and
            // not the rejected one.
            EXPECT_EQ(module->mapperSettings().mapping, "[ 1, 2, 3, 4 ]");
        }
    }
}
