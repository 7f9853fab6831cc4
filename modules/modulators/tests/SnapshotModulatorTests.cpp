/*
 * Morphs eight inputs between stored cells and captures them back into a grid. Moving X or Y
 * blends the surrounding cells into the input parameters, which are also the outputs, and a
 * capture goes the other way before morphing again. Both happen in the control tick that delivers
 * the parameter, so the set helper joins the two steps. The stored grid is a flat list of 512
 * numbers, whatever part of it the width and height put to use.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "framework/json/JsonValueSerializer.h"
#include "modules/modulators/ZntSnapshotModulator.h"
#include "tests/support/AllocationCounter.h"

#include <array>
#include <string>

using Znt::ZntSnapshotModulator;
using SnapshotVoice = Znt::ZntSnapshotModulator::Voice;

namespace {

// A snapshot modulator running globally, with its grid of 2 x 2 cells filled so
// that each value tells its cell: value k of cell (x, y) is 0.1 x (1 + x + 2y) + 0.01 k.
class SnapshotModulatorTest : public ModulatorTests::ModulatorFixture
{
protected:
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        snapshots = make<ZntSnapshotModulator>("Snapshots", 1);
        voice = voiceOf<SnapshotVoice>(*snapshots);
        ASSERT_NE(voice, nullptr);
        ASSERT_TRUE(snapshots->getSettings()->setState(gridSettings(2, 2)));
        snapshots->notifyVoicesSettingsChanged();
    }

    void TearDown() override
    {
        // Members are destroyed only after TearDown, so without this the module would outlive the
        // base's teardown. The voice pointer is dead from here on.
        snapshots.reset();
        ModulatorFixture::TearDown();
    }

    // Cell (1, 0) starts at 0.2 and its second value is 0.21. Cells are told apart only inside 2 x
    // 2: in a wider grid (2, 0) and (0, 1) would both start at 0.3.
    static float cellValue(int x, int y, int k)
    {
        return 0.1f * static_cast<float>(1 + x + 2 * y) + 0.01f * static_cast<float>(k);
    }

    static std::string gridSettings(int width, int height, const std::string& extra = {})
    {
        picojson::array grid;
        // All 4 x 16 x 8 = 512 numbers are written even for a small grid. Value k of cell (x, y)
        // lies at 8 x (16y + x) + k, so a row is always 16 cells long.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                for (int k = 0; k < 8; ++k)
                    grid.push_back(Tamber::jsonNumber(cellValue(x, y, k)));
        // The extra text goes in before the closing brace and has to bring its own leading comma.
        return R"({"gridWidth":)" + std::to_string(width) + R"(,"gridHeight":)" + std::to_string(height) +
               R"(,"grid":)" + picojson::value(grid).serialize() + extra + "}";
    }

    /** Sets a parameter and runs the tick that delivers it (and morphs). */
    void set(int index, float value)
    {
        snapshots->setParameter(index, value);
        snapshots->controlBlockTick();
    }

    // A morph writes its result into the input parameters, so reading one back shows the blend.
    float input(int k) { return snapshots->getParameter(ZntSnapshotModulator::Input1 + k); }

    Znt::Testing::Owned<ZntSnapshotModulator> snapshots;
    SnapshotVoice* voice = nullptr;
};

} // namespace

TEST_F(SnapshotModulatorTest, XAndYBlendTheFourCellsAroundThePoint)
{
    struct Case
    {
        float x, y;
        float expected; // input 0
        const char* why;
    };
    // The first values of the cells are 0.1, 0.2, 0.3 and 0.4. Halfway along the top row gives
    // 0.15, the middle of all four gives 0.25, and (1.5, -2) is clamped to (1, 0), which gives
    // 0.2.
    const Case cases[] = {
        {0.0f, 0.0f, cellValue(0, 0, 0), "the first cell"},
        {0.5f, 0.0f, 0.5f * (cellValue(0, 0, 0) + cellValue(1, 0, 0)), "halfway between the columns"},
        {1.0f, 0.0f, cellValue(1, 0, 0), "the last column alone"},
        {1.0f, 1.0f, cellValue(1, 1, 0), "the last row alone"},
        {0.5f, 0.5f, 0.25f * (cellValue(0, 0, 0) + cellValue(1, 0, 0) + cellValue(0, 1, 0) + cellValue(1, 1, 0)),
         "the middle of four cells"},
        {1.5f, -2.0f, cellValue(1, 0, 0), "a position modulated beyond the grid stays on its edge"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        set(ZntSnapshotModulator::X, c.x);
        set(ZntSnapshotModulator::Y, c.y);
        EXPECT_NEAR(input(0), c.expected, 1e-6f);
        EXPECT_NEAR(voice->getOutputValue(0), c.expected, 1e-6f) << "the outputs are the inputs";
    }
    set(ZntSnapshotModulator::X, 1.0f);
    set(ZntSnapshotModulator::Y, 0.0f);
    // Back on a single cell, all eight values have to come from it, 0.20 to 0.27.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(input(k), cellValue(1, 0, k), 1e-6f) << k;
}

TEST_F(SnapshotModulatorTest, ACaptureStoresTheInputsIntoTheNearestCellOnlyAtExactlyOne)
{
    set(ZntSnapshotModulator::X, 0.5f);
    // The nearest column is X x (width - 1), here 0.5, and the tie goes to the even column 0. The
    // display counts from 1.
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::X, 0.5f), "1") << "0.5 rounds to column 0";
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::X, 0.51f), "2");
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::Snapshot, 1.0f), "ON");
    // X and Y stay where they are, so the next tick does not morph over these hand-set inputs.
    for (int k = 0; k < 8; ++k)
        snapshots->setParameter(ZntSnapshotModulator::Input1 + k, 0.9f);
    snapshots->controlBlockTick();

    set(ZntSnapshotModulator::Snapshot, 0.999f);
    EXPECT_EQ(snapshots->getGridValues()[0], cellValue(0, 0, 0)) << "0.999 captures nothing";

    set(ZntSnapshotModulator::Snapshot, 1.0f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(snapshots->getGridValues()[static_cast<std::size_t>(k)], 0.9f) << "column 0, not column 1: " << k;
    // Index 8 is the first value of the neighbouring cell, which shows that the capture stopped
    // after its own eight.
    EXPECT_EQ(snapshots->getGridValues()[8], cellValue(1, 0, 0));
    // X still lies halfway, so the input becomes (0.9 + 0.2) / 2 = 0.55 and not the captured 0.9.
    EXPECT_NEAR(input(0), 0.5f * (0.9f + cellValue(1, 0, 0)), 1e-6f) << "the capture morphs again at X";
}

TEST_F(SnapshotModulatorTest, SelectXAndSelectYMoveThePointToo)
{
    // The value arrives in X and Y within the call; no tick is needed.
    snapshots->setParameter(ZntSnapshotModulator::SelectX, 0.25f);
    snapshots->setParameter(ZntSnapshotModulator::SelectY, 0.75f);
    EXPECT_EQ(snapshots->getParameter(ZntSnapshotModulator::X), 0.25f);
    EXPECT_EQ(snapshots->getParameter(ZntSnapshotModulator::Y), 0.75f);
}

TEST_F(SnapshotModulatorTest, AfterAProgramStateXAndYAreIgnoredForSixteenTicks)
{
    struct Case
    {
        std::string settings;
        bool held;
        const char* why;
    };
    const Case cases[] = {
        {gridSettings(2, 2), true, "a state without the key holds off"},
        {gridSettings(2, 2, R"(,"ignoreXYAfterSettingsState":true)"), true, "the key on holds off"},
        {gridSettings(2, 2, R"(,"ignoreXYAfterSettingsState":false)"), false, "the key off morphs at once"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The hold-off belongs to a state loaded through the module. The fixture gives its
        // settings directly to the settings object, and morphs follow at once there.
        ASSERT_TRUE(snapshots->setStateFromString(R"({"pluginSettings":)" + c.settings + "}"));
        // No cell used here holds 0.33, so finding it afterwards means that no morph has run.
        for (int k = 0; k < 8; ++k)
            snapshots->setParameter(ZntSnapshotModulator::Input1 + k, 0.33f);
        set(ZntSnapshotModulator::X, 1.0f);
        EXPECT_EQ(input(0), c.held ? 0.33f : cellValue(1, 0, 0));
        if (!c.held)
            continue;
        // Twenty ticks outlast the hold-off of sixteen.
        for (int i = 0; i < 20; ++i)
            snapshots->controlBlockTick();
        EXPECT_EQ(input(0), 0.33f) << "a change in the hold-off is not applied later either";
        set(ZntSnapshotModulator::X, 0.0f);
        EXPECT_NEAR(input(0), cellValue(0, 0, 0), 1e-6f) << "after sixteen ticks X morphs again";
        set(ZntSnapshotModulator::X, 0.0f);
    }
}

TEST_F(SnapshotModulatorTest, GridSettingsStayInsideTheGridAndASavedGridHasEveryCell)
{
    struct Case
    {
        std::string settings;
        std::int64_t width, height;
        bool gridRead;
        const char* why;
    };
    // One number short of 512.
    std::string shortGrid = "[0.5";
    for (int i = 1; i < 511; ++i)
        shortGrid += ",0.5";
    shortGrid += "]";
    // The right length, but with a text as its first entry.
    std::string textInGrid = "[\"x\"";
    for (int i = 1; i < 512; ++i)
        textInGrid += ",0.5";
    textInGrid += "]";
    // A refused grid leaves the width and height at 2 and the numbers at 0, since those states
    // name no size.
    const Case cases[] = {
        {gridSettings(16, 4), 16, 4, true, "the largest grid"},
        {gridSettings(40, 9), 16, 4, true, "sizes beyond the storage are clamped to it"},
        {gridSettings(0, -3), 1, 1, true, "sizes below one cell are one cell"},
        {R"({"grid":)" + shortGrid + "}", 2, 2, false, "a grid of fewer than 512 numbers is refused"},
        {R"({"grid":)" + textInGrid + "}", 2, 2, false, "a grid holding anything but numbers is refused"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        ZntSnapshotModulator::ZntSnapshotModulatorSettings settings;
        ASSERT_TRUE(settings.setState(c.settings));
        EXPECT_EQ(settings.gridWidth, c.width);
        EXPECT_EQ(settings.gridHeight, c.height);
        // Index 9 is the second value of cell (1, 0), so a grid that was read gives 0.21 there.
        EXPECT_EQ(settings.grid[9], c.gridRead ? cellValue(1, 0, 1) : 0.0f);

        picojson::value saved{picojson::object{}};
        settings.getState(saved);
        // The full storage is saved at any width and height, so a saved state meets the length
        // that reading demands.
        EXPECT_EQ(Tamber::Json::member(saved, "grid")->get<picojson::array>().size(), 512u);
    }

    // Extremes with a one-cell grid never read outside it.
    ASSERT_TRUE(snapshots->getSettings()->setState(gridSettings(1, 1)));
    set(ZntSnapshotModulator::X, 1.0f);
    set(ZntSnapshotModulator::Y, 1.0f);
    // With a single column the position is X x 0, so even X = 1 stays on the first cell.
    EXPECT_NEAR(input(0), cellValue(0, 0, 0), 1e-6f);
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::X, 1.0f), "1");
}

TEST_F(SnapshotModulatorTest, InputsShowTheirStepsAsTheMacroKnobsDo)
{
    ASSERT_TRUE(snapshots->getSettings()->setState(std::string(R"({"d3": "[\"Off\", \"On\"]", "d4": "[0.5, 1.5]"})")));
    // Two steps leave one interval, so 0.5 is a tie and goes to index 0, while 0.51 goes to 1.
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::Input1 + 2, 0.5f), "Off") << "0.5 rounds to even";
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::Input1 + 2, 0.51f), "On");
    EXPECT_EQ(snapshots->getParameterDisplay(ZntSnapshotModulator::Input1 + 3, 0.5f), "50 %")
        << "numbers with a fraction fall back to the percentage";
    EXPECT_EQ(snapshots->getParameterName(ZntSnapshotModulator::Input1 + 7), "Input8");
    EXPECT_EQ(snapshots->getOutputName(7), "V8");
}

TEST_F(SnapshotModulatorTest, MorphsAndCapturesAllocateNothing)
{
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 64; ++i)
    {
        // X sweeps from 0 to exactly 1 in eighths of the loop, so blends between cells and the far
        // edge are both measured.
        snapshots->setParameter(ZntSnapshotModulator::X, static_cast<float>(i % 8) / 7.0f);
        // Snapshot falls back to 0 between captures; held at 1 it would not be sent again, and
        // only the first capture would be measured.
        snapshots->setParameter(ZntSnapshotModulator::Snapshot, i % 3 == 0 ? 1.0f : 0.0f);
        snapshots->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
