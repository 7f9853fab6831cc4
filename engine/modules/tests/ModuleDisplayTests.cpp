/*
 * Checks the texts and numbers that modules show to the user, in two groups. The first calls the
 * ModuleDisplay functions directly with tables of inputs, including values outside the normal
 * range. The second asks a probe module, whose answers also depend on the project: its
 * description, pan compensation, tempo divisions and flipTimes. Those tests change the project
 * between calls and expect the next answer to follow.
 */
#include "ModuleTestSupport.h"

#include "engine/modules/base/ModuleDisplay.h"

#include <cmath>

using namespace Znt;
using namespace ModuleTests;

namespace {

using ModuleDisplayTest = ModuleFixture;

} // namespace

TEST(ModuleDisplay, RateMultipliersRoundToTheNearestOfNineSteps)
{
    struct Case
    {
        float x;
        const char* label;
        float factor;
        float period;
    };
    // The step is 8x + 0.5 rounded down and held to 0..8, and the factor is 2 to the power step -
    // 4. For 0.75 that is 6.5, step 6, factor 4; for 0.07 it is 1.06, step 1, factor 1/8. The
    // period is the reciprocal of the factor.
    const Case cases[] = {
        {0.0f, "/16", 0.0625f, 16.0f}, {0.06f, "/16", 0.0625f, 16.0f}, // 8 × 0.06 + 0.5 = 0.98
        {0.07f, "/8", 0.125f, 8.0f},   {0.5f, "x1", 1.0f, 1.0f},       {0.75f, "x4", 4.0f, 0.25f},
        {1.0f, "x16", 16.0f, 0.0625f}, {-3.0f, "/16", 0.0625f, 16.0f}, // outside 0..1 stays in the table
        {7.0f, "x16", 16.0f, 0.0625f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ModuleDisplay::rateMultiplierLabel(c.x), c.label) << c.x;
        EXPECT_EQ(ModuleDisplay::rateMultiplierFactor(c.x), c.factor) << c.x;
        EXPECT_EQ(ModuleDisplay::rateMultiplierPeriodFactor(c.x), c.period) << c.x;
    }
}

TEST(ModuleDisplay, FileReferencesLoseExtensionAndNumbering)
{
    struct Case
    {
        const char* path;
        const char* shown;
    };
    // Each path segment loses leading digits followed by a hyphen, so "003-Saw Wave.wav" becomes
    // "Saw Wave". "A-1" stays whole because it starts with a letter.
    const Case cases[] = {
        {"01-Analog/003-Saw Wave.wav", "Analog/Saw Wave"},
        {"12-Strings", "Strings"},
        {"A-1", "A-1"},
        {"-Lead.wav", "-Lead"},        // no digits before the hyphen
        {"v1.2/Pad.znts", "v1.2/Pad"}, // only the file name's extension goes
        {"/1-Root/2-Bell.flac", "/Root/Bell"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleDisplay::getFileDisplayName(c.path), c.shown) << c.path;
}

TEST(ModuleDisplay, BalanceTexts)
{
    EXPECT_EQ(ModuleDisplay::getBalanceDisplay(0.0f), "L");
    EXPECT_EQ(ModuleDisplay::getBalanceDisplay(0.5f), "C");
    EXPECT_EQ(ModuleDisplay::getBalanceDisplay(1.0f), "R");
    // The left share comes first: 1 - 0.3 = 70 %, then 30 %.
    EXPECT_EQ(ModuleDisplay::getBalanceDisplay(0.3f), "70:30");
}

TEST(ModuleDisplay, TheQuarterSineApproximatesSineAndFoldsLikeOne)
{
    EXPECT_FLOAT_EQ(ModuleDisplay::quarterSine(0.0f), 0.0f);
    // The argument counts quarter turns, so 0.5 is 45 degrees. The true sine is 0.70711; the
    // expected 0.70741 is the approximation's own value.
    EXPECT_NEAR(ModuleDisplay::quarterSine(0.5f), 0.70741f, 1e-5f);
    EXPECT_NEAR(ModuleDisplay::quarterSine(1.0f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ModuleDisplay::quarterSine(-0.5f), -ModuleDisplay::quarterSine(0.5f));
    // Folding by hand: 1.5 mirrors to 2 - 1.5 = 0.5, 2.5 is half a turn past 0.5 and changes sign,
    // and 4.5 is one full period of 4 later.
    EXPECT_FLOAT_EQ(ModuleDisplay::quarterSine(1.5f), ModuleDisplay::quarterSine(0.5f));
    EXPECT_FLOAT_EQ(ModuleDisplay::quarterSine(2.5f), -ModuleDisplay::quarterSine(0.5f));
    EXPECT_NEAR(ModuleDisplay::quarterSine(4.5f), ModuleDisplay::quarterSine(0.5f), 1e-6f);
    EXPECT_TRUE(std::isfinite(ModuleDisplay::quarterSine(1e30f))) << "a huge argument folds without recursing forever";
}

TEST_F(ModuleDisplayTest, NoteNamesShiftTheOctaveByTheDescriptionsOffset)
{
    auto module = makeProbe("Notes");
    EXPECT_EQ(module->getNoteNameDisplay(0), "C0") << "without a description the offset is 0";
    project.setDescription(R"({"midiNoteDisplayOffset":-2})");
    // 61 = 5 × 12 + 1, which is C# in octave 5, and the offset of -2 makes it 3.
    EXPECT_EQ(module->getNoteNameDisplay(61), "C#3");
    EXPECT_EQ(module->getNoteNameDisplay(71), "B3");
    // A description without the key brings the offset back to 0; the earlier -2 must not linger.
    project.setDescription(R"({})");
    EXPECT_EQ(module->getNoteNameDisplay(0), "C0");
}

TEST_F(ModuleDisplayTest, PanGainsAreScaledByTheProjectsCompensation)
{
    auto module = makeProbe("Pan");
    // The two factors differ so that each result shows which one was used: 1.25 for the sine law,
    // 2.0 for the linear one.
    project.panCompensation = 1.25f;
    project.linearPanCompensation = 2.0f;
    float left = 0.0f, right = 0.0f;

    module->computePanGains(0.5f, left, right);
    EXPECT_FLOAT_EQ(left, right);
    EXPECT_NEAR(left, 0.70741f * 1.25f, 1e-5f);

    module->computePanGains(0.0f, left, right);
    EXPECT_NEAR(left, 1.25f, 1e-5f);
    EXPECT_FLOAT_EQ(right, 0.0f);

    module->computeLinearPanGains(0.25f, left, right);
    // (1 - 0.25) × 2 on the left and 0.25 × 2 on the right.
    EXPECT_FLOAT_EQ(left, 1.5f);
    EXPECT_FLOAT_EQ(right, 0.5f);
}

TEST_F(ModuleDisplayTest, TempoSyncUsesTheProjectsTableUntilTheModuleKeepsItsOwn)
{
    auto module = makeProbe("Synced");
    EXPECT_EQ(&module->getTempoSyncDivisionsManager(), &project.divisions.getCommonDivisions());
    // With false the call only looks for an own table and does not create one.
    EXPECT_EQ(module->ensureOwnTempoSyncDivisions(false), nullptr);

    // At the default tempo of 120, value 1 selects the slowest common division, 8 beats.
    EXPECT_FLOAT_EQ(module->tempoSyncTimeFromNormalized(1.0f), 4.0f);
    EXPECT_EQ(module->tempoSyncDivisionLabel(1.0f), "8");
    EXPECT_FLOAT_EQ(module->tempoSyncDivisionFromNormalized(1.0f), 8.0f);
    // 2 beats per second divided by 8 beats is 0.25 per second, the reciprocal of the 4 seconds
    // above.
    EXPECT_FLOAT_EQ(module->tempoSyncRateFromNormalized(1.0f), 120.0f / 60.0f * 0.125f);

    int calls = 0;
    // The callback runs once, on the new table, when it already holds a copy of the common
    // divisions.
    TempoSyncDivisionsManager* own = module->ensureOwnTempoSyncDivisions(true, [&](TempoSyncDivisionsManager& table) {
        ++calls;
        EXPECT_EQ(table.size(), project.divisions.getCommonDivisions().size());
    });
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(&module->getTempoSyncDivisionsManager(), own);
    EXPECT_EQ(module->ensureOwnTempoSyncDivisions(true, [&](TempoSyncDivisionsManager&) { ++calls; }), own);
    EXPECT_EQ(calls, 1) << "a second call neither copies again nor calls back";
}

TEST_F(ModuleDisplayTest, ALabelLeadsBackToTheValueThatSelectsIt)
{
    auto module = makeProbe("Labels");
    for (float x : {0.0f, 0.2f, 0.52f, 1.0f})
    {
        const std::string label = module->tempoSyncDivisionLabel(x);
        ASSERT_FALSE(label.empty());
        // Many values can share one label, so the value found need not equal x; only the label has
        // to match.
        const float value = module->tempoSyncValueFromLabel(label);
        EXPECT_EQ(module->tempoSyncDivisionLabel(value), label) << x;
    }
    project.flipTimes = true;
    const std::string flipped = module->tempoSyncDivisionLabel(0.1f);
    EXPECT_EQ(module->tempoSyncDivisionLabel(module->tempoSyncValueFromLabel(flipped)), flipped);
    // -1 lies outside 0..1 and so cannot be taken for a real parameter value.
    EXPECT_EQ(module->tempoSyncValueFromLabel("no such division"), -1.0f);
}
