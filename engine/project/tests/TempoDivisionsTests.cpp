/*
 * Checks the tables that turn a control value between 0 and 1 into a tempo-synced time, rate or
 * label. Rows are ordered by ratio, the inverse of the length in beats, and value 0 selects the
 * last row while value 1 selects the first. The project supplies two direction settings and the
 * common table, which also serves when a table is empty. Further tests cover loading and saving
 * rows, values outside the range, and selection without memory allocation.
 */
#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"
#include "engine/project/divisions/TempoSyncDivisionsManager.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <limits>

namespace {

using Znt::ProjectTempoSyncDivisionsManagers;
using Znt::TempoSyncDivisionsManager;

// The parser returns its error text, so an empty string means success.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    EXPECT_EQ(picojson::parse(value, text), "") << text;
    return value;
}

// A project as the division tables see it: the two direction settings and the labels.
class Project : public Znt::TempoSyncContext
{
public:
    // Loading an empty text selects the built-in table, so every test project starts with usable
    // divisions.
    Project() { divisions.load({}); }

    bool getFlipTempoSyncTimes() const noexcept override { return flipTimes; }
    bool getFlipTempoSyncDelays() const noexcept override { return flipDelays; }
    const ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const noexcept override { return divisions; }

    const TempoSyncDivisionsManager& common() const { return divisions.getCommonDivisions(); }

    ProjectTempoSyncDivisionsManagers divisions;
    bool flipTimes = false;
    bool flipDelays = false;
};

// Equal neighbours pass as well, since is_sorted asks only that no row is smaller than the one
// before it.
bool ascending(const TempoSyncDivisionsManager& table)
{
    const auto& rows = table.getDivisions();
    return std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.ratio < b.ratio; });
}

TEST(TempoDivisions, DefaultTextGives96DivisionsOfWhich26AreCommon)
{
    const Project project;
    const auto& all = project.divisions.getAllDivisions();
    ASSERT_EQ(all.size(), 96u);
    ASSERT_EQ(project.common().size(), 26u);
    EXPECT_TRUE(ascending(all));
    EXPECT_TRUE(ascending(project.common()));

    // The first row lasts 8 beats, so its ratio is 1/8. The last row is the off division, whose
    // inverse is stored as exactly 0.
    EXPECT_FLOAT_EQ(all.getDivisions().front().ratio, 0.125f);
    EXPECT_FLOAT_EQ(all.getDivisions().front().inverse, 8.0f);
    EXPECT_EQ(all.getDivisions().back().ratio, TempoSyncDivisionsManager::offRatio);
    EXPECT_EQ(all.getDivisions().back().inverse, 0.0f);
    EXPECT_EQ(project.divisions.getLabel(TempoSyncDivisionsManager::offRatio), "OFF");
    // 7 3/4 is 7.75 beats, and 1 / 7.75 is about 0.12903225. A ratio without a row, such as 1.1,
    // has an empty label.
    EXPECT_EQ(project.divisions.getLabel(0.12903225f), "7 3/4");
    EXPECT_EQ(project.divisions.getLabel(1.1f), "");

    // Every ratio is the float nearest to 1 / the beats its label names.
    for (const auto& [ratio, label] : project.divisions.getLabels())
    {
        if (label == "OFF")
            continue;
        // Labels come in three shapes. "1 1/4" fills all three numbers and gives 1.25. "1/32"
        // stops the first pattern at the slash and matches the second. "8" matches neither in full
        // and is read as a whole number.
        double beats = 0.0;
        int whole = 0, numerator = 0, denominator = 1;
        if (std::sscanf(label.c_str(), "%d %d/%d", &whole, &numerator, &denominator) == 3)
            beats = whole + static_cast<double>(numerator) / denominator;
        else if (std::sscanf(label.c_str(), "%d/%d", &numerator, &denominator) == 2)
            beats = static_cast<double>(numerator) / denominator;
        else
            beats = std::stoi(label);
        EXPECT_EQ(ratio, static_cast<float>(1.0 / beats)) << label;
    }
}

TEST(TempoDivisions, ValuesSelectDivisionsFromTheCommonTable)
{
    Project project;
    const auto& table = project.common();
    // The tempo is passed as its reciprocal. At 120 beats per minute a beat lasts 0.5 s, so the 8
    // beats chosen by value 1 take 4 s.
    EXPECT_FLOAT_EQ(table.getSyncedTime(&project, 1.0f / 120.0f, 1.0f), 4.0f);
    EXPECT_EQ(table.getDivisionLabel(&project, 1.0f), "8");
    EXPECT_EQ(table.getDivisionLabel(&project, 0.0f), "1/32");
    // 25 × 0.5 = 12.5 rounds to the even row 12.
    EXPECT_EQ(table.getDivisionLabel(&project, 0.5f), "1 1/4");
    EXPECT_FLOAT_EQ(table.getDivision(&project, 0.5f), 1.25f);
    // 0.016666668 is 1/60 as a float: 120 beats per minute are 2 per second, and 32 divisions per
    // beat make 64.
    EXPECT_FLOAT_EQ(table.getSyncedRate(&project, 120.0f, 0.0f), 120.0f * 0.016666668f * 32.0f);

    // Flipping times swaps the ends for labels and times alike, so value 0 now gives the 4 s that
    // value 1 gave before.
    project.flipTimes = true;
    EXPECT_EQ(table.getDivisionLabel(&project, 1.0f), "1/32");
    EXPECT_FLOAT_EQ(table.getSyncedTime(&project, 1.0f / 120.0f, 0.0f), 4.0f);
}

TEST(TempoDivisions, FlippingDelaysReversesTimesButNotLabels)
{
    Project project;
    project.flipDelays = true;
    const auto& table = project.common();
    EXPECT_EQ(table.getDivisionLabel(&project, 1.0f), "8");
    // The label for value 1 is still "8", but the time is that of the opposite end: 1/32 of a beat
    // at 120 is 0.015625 s.
    EXPECT_FLOAT_EQ(table.getSyncedTime(&project, 1.0f / 120.0f, 1.0f), 60.0f / (120.0f * 32.0f));
    EXPECT_FLOAT_EQ(table.getSyncedTime(&project, 1.0f / 120.0f, 0.0f), 4.0f);
}

TEST(TempoDivisions, TheOffDivisionHasNoTimeAndAHugeRate)
{
    Project project;
    const auto& all = project.divisions.getAllDivisions();
    EXPECT_EQ(all.getDivisionLabel(&project, 0.0f), "OFF");
    // The time uses the stored inverse, which is 0, so the result is exactly 0. The rate uses the
    // ratio itself and becomes huge but stays finite.
    EXPECT_EQ(all.getSyncedTime(&project, 1.0f / 120.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(all.getSyncedRate(&project, 120.0f, 0.0f), 120.0f * 0.016666668f * 1e14f);
}

TEST(TempoDivisions, ModuleTableKeepsItsStoredOrderAndMarksNonNumbersOff)
{
    TempoSyncDivisionsManager table;
    // An element that is not a number keeps its place as an off row, so the positions of the other
    // rows do not shift.
    ASSERT_TRUE(table.setState(parse(R"([0.25,"x"])")));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_FLOAT_EQ(table.getDivisions()[0].ratio, 0.25f);
    EXPECT_FLOAT_EQ(table.getDivisions()[0].inverse, 4.0f);
    EXPECT_EQ(table.getDivisions()[1].ratio, TempoSyncDivisionsManager::offRatio);
    EXPECT_EQ(table.getDivisions()[1].inverse, 0.0f);

    picojson::value saved;
    table.getState(saved);
    TempoSyncDivisionsManager restored;
    // The state goes through text and back, so the off ratio must still compare equal after being
    // written and parsed.
    ASSERT_TRUE(restored.setState(parse(saved.serialize())));
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored.getDivisions()[1].ratio, TempoSyncDivisionsManager::offRatio);

    // A refused state leaves the two existing rows untouched.
    EXPECT_FALSE(restored.setState(parse(R"({"rows":[1]})")));
    EXPECT_EQ(restored.size(), 2u);
}

TEST(TempoDivisions, AddedDivisionsStayAscendingAndCopiesAreIndependent)
{
    TempoSyncDivisionsManager table;
    // The ratios are added out of order, so each one has to be inserted at its sorted place and
    // not simply appended.
    for (const float ratio : {4.0f, 0.5f, 2.0f, 1.0f})
        table.addDivision(ratio);
    EXPECT_TRUE(ascending(table));
    TempoSyncDivisionsManager copy(table);
    copy.addDivision(8.0f);
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(copy.size(), 5u);
}

TEST(TempoDivisions, ObjectTextChangesNothingButLoadingFallsBackToTheBuiltInTable)
{
    ProjectTempoSyncDivisionsManagers divisions;
    // setState reports the wrong shape and leaves the tables empty; the built-in rows come in
    // through load alone, as the cases below show.
    EXPECT_FALSE(divisions.setState(std::string(R"({"rows":[[1.0,true,"1"]]})")));
    EXPECT_TRUE(divisions.getAllDivisions().empty());

    struct Case
    {
        const char* why;
        const char* text;
    };
    // None of these texts yields a usable row. In the third, the ratio is a text, a null or
    // absent, and a text "1" is not converted to a number.
    for (const auto& c :
         {Case{"an object in place of the array", R"({"rows":[[1.0,true,"1"]]})"}, Case{"an array without rows", "[]"},
          Case{"rows without a number", R"([["1",true,"1"],[null],[]])"},
          Case{"a text that does not parse", "[[1.0,true"}, Case{"a number beyond a double", "[[1e999,true,\"huge\"]]"},
          Case{"an empty file", ""}})
    {
        ProjectTempoSyncDivisionsManagers loaded;
        loaded.load(c.text);
        EXPECT_EQ(loaded.getAllDivisions().size(), 96u) << c.why;
        EXPECT_EQ(loaded.getCommonDivisions().size(), 26u) << c.why;
    }
}

TEST(TempoDivisions, FileRowsComeInAnyOrderAndSurviveASaveAndLoad)
{
    ProjectTempoSyncDivisionsManagers divisions;
    // A row holds the ratio, whether it is common, and the label. The integer 1 is accepted as a
    // ratio, and the row without a label stays in the table with an empty one. Two rows are marked
    // common.
    divisions.load(R"([[2.0,true,"1/2"],[0.5,false,"2"],[1,true,"1"],[4.0,false]])");
    ASSERT_EQ(divisions.getAllDivisions().size(), 4u);
    ASSERT_EQ(divisions.getCommonDivisions().size(), 2u);
    EXPECT_TRUE(ascending(divisions.getAllDivisions()));
    EXPECT_EQ(divisions.getLabel(1.0f), "1");
    EXPECT_EQ(divisions.getLabel(4.0f), "");

    ProjectTempoSyncDivisionsManagers reloaded;
    ASSERT_TRUE(reloaded.setState(divisions.getStateString(false)));
    ASSERT_EQ(reloaded.getAllDivisions().size(), 4u);
    EXPECT_EQ(reloaded.getCommonDivisions().size(), 2u);
    // This row is not a common one, so its label shows that the saved state covers the full table.
    EXPECT_EQ(reloaded.getLabel(0.5f), "2");
}

TEST(TempoDivisions, AnEmptyTableNeverReadsOutsideItself)
{
    Project project;
    const TempoSyncDivisionsManager empty;
    // An empty table selects from the built-in common divisions.
    EXPECT_FLOAT_EQ(empty.getSyncedTime(&project, 1.0f / 120.0f, 1.0f), 4.0f);
    EXPECT_EQ(empty.getDivisionLabel(&project, 0.5f), "1 1/4");
    // A null project is accepted here. Value 0 selects the built-in row "1/32", and the division
    // is returned in beats.
    EXPECT_FLOAT_EQ(empty.getDivision(nullptr, 0.0f), 1.0f / 32.0f);

    ProjectTempoSyncDivisionsManagers noCommon;
    // One valid row is enough to keep the file's table, even though it leaves the common table
    // empty. Selecting from that empty table uses the built-in common rows: 60 beats per minute is
    // 1 per second, times 32.
    noCommon.load(R"([[1.0,false,"1"]])");
    EXPECT_EQ(noCommon.getAllDivisions().size(), 1u);
    EXPECT_TRUE(noCommon.getCommonDivisions().empty());
    EXPECT_FLOAT_EQ(noCommon.getCommonDivisions().getSyncedRate(nullptr, 60.0f, 0.0f), 60.0f * 0.016666668f * 32.0f);
}

TEST(TempoDivisions, ValuesOutsideTheRangeSelectTheEndRows)
{
    Project project;
    const auto& table = project.common();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        const char* label;
    };
    // Values below 0 act like 0 and values above 1 act like 1, infinities included. NaN compares
    // false with everything, so it needs a defined result of its own: the row for value 1.
    for (const auto& c : {Case{-0.5f, "1/32"}, Case{-inf, "1/32"}, Case{1.5f, "8"}, Case{inf, "8"}, Case{nan, "8"}})
    {
        EXPECT_EQ(table.getDivisionLabel(&project, c.value), c.label) << c.value;
        EXPECT_TRUE(std::isfinite(table.getSyncedTime(&project, 1.0f / 120.0f, c.value))) << c.value;
    }
}

TEST(TempoDivisions, SelectionOnTheAudioPathAllocatesNothing)
{
    // The project and the empty table are built before counting starts, because loading the
    // divisions fills containers.
    Project project;
    const auto& table = project.common();
    const TempoSyncDivisionsManager empty;
    float sum = 0.0f;
    {
        // The counter lives in its own block around the lookups. The loop covers the range in
        // steps of 0.01 and includes the empty table, whose fallback must not build anything
        // either.
        TestSupport::AllocationCounter counter;
        for (float value = 0.0f; value <= 1.0f; value += 0.01f)
            sum += table.getSyncedTime(&project, 1.0f / 120.0f, value) + table.getSyncedRate(&project, 120.0f, value) +
                   table.getDivision(&project, value) + empty.getSyncedTime(&project, 1.0f / 120.0f, value);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // Using the sum keeps the results of the loop needed, and it confirms that the lookups
    // returned real values.
    EXPECT_GT(sum, 0.0f);
}

} // namespace
