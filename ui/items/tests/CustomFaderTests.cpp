// The scripted fader: steps, fine moves with Shift, presses on the border, the
// Control-click reset, one step, notifications and its look per class.

#include "ui/items/CustomFader.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomFader;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;

// Horizontal faders 104 px wide: the pointer range runs from x 2 to x 102.
class CustomFaderTest : public ScriptedUiTest
{
protected:
    // Sets up a skin, a root and one fader on parameter 3. A width of 104 less a handle of 4
    // leaves 100 px of travel, so a press at x stands for (x - 2) / 100: x 52 gives 0.5.
    CustomFader& faderOnParameter3(const std::string& skinClass, float start)
    {
        skinOf(
            "f.size = (104, 20)\nf.handleSize = (4, 20)\n"
            "stepped.template = f\nstepped.numSteps = 5\n"
            "one.template = f\none.numSteps = 1\n");
        makeRootOf<DefaultsRoot>();
        // Set before the script creates the fader, so that the fader begins at this value.
        host.values[3] = start;
        // toFixed(3) keeps the log readable, since a float such as 0.7 would otherwise print with
        // many digits in a script.
        run("var changed = []; var f = new Fader('" + skinClass +
            "', 3); window.addView(f);"
            "f.whenChanged = function(v) { changed.push(v.toFixed(3)); };");
        return *dynamic_cast<CustomFader*>(root->getView(0));
    }

    // Only x varies: y 10 is the middle of the 20 px height. The result is passed on because some
    // tests check whether the fader took the press.
    static VSTGUI::CMouseEventResult press(CustomFader& fader, double x, int32_t buttons = VSTGUI::kLButton)
    {
        CPoint where(x, 10);
        return fader.onMouseDown(where, CButtonState(buttons));
    }
    static void move(CustomFader& fader, double x, int32_t buttons = VSTGUI::kLButton)
    {
        CPoint where(x, 10);
        fader.onMouseMoved(where, CButtonState(buttons));
    }
    static void release(CustomFader& fader, double x)
    {
        CPoint where(x, 10);
        fader.onMouseUp(where, CButtonState(VSTGUI::kLButton));
    }
};

TEST_F(CustomFaderTest, FiveStepsAllowOnlyQuarters)
{
    CustomFader& fader = faderOnParameter3("stepped", 0.0f);
    EXPECT_EQ(fader.getNumSteps(), 5);
    // Five steps make four intervals of 0.25. x 30 is 0.28 of the way and goes to 0.25, x 45 is
    // 0.43 and goes to 0.5, and x 95 is 0.93 and goes to 1. x 500 lies far outside and stays at 1.
    const std::vector<std::pair<double, float>> moves{{2, 0.0f},   {30, 0.25f}, {45, 0.5f},
                                                      {80, 0.75f}, {95, 1.0f},  {500, 1.0f}};
    press(fader, 2);
    for (const auto& [x, value] : moves)
    {
        // Shift is held on purpose: with steps it must not slow the move, or the values would miss
        // the quarters.
        move(fader, x, VSTGUI::kLButton | VSTGUI::kShift);
        EXPECT_FLOAT_EQ(fader.getValue(), value) << "x " << x;
    }
    release(fader, 95);
    // Seven reports: one for the press and one for each of the six moves, also when the value
    // stays the same. The release adds none.
    EXPECT_EQ(run("changed.join(' ')"), "0.000 0.000 0.250 0.500 0.750 1.000 1.000");
}

TEST_F(CustomFaderTest, ShiftMovesATenthOfTheWayWhenContinuous)
{
    CustomFader& fader = faderOnParameter3("f", 0.0f);
    press(fader, 2);
    move(fader, 102, VSTGUI::kLButton | VSTGUI::kShift);
    EXPECT_FLOAT_EQ(fader.getValue(), 0.1f);
    // The pointer has not moved, yet the value goes on: each move covers a tenth of what is left,
    // so 0.1 + 0.9 / 10 = 0.19.
    move(fader, 102, VSTGUI::kLButton | VSTGUI::kShift);
    EXPECT_FLOAT_EQ(fader.getValue(), 0.19f);
    release(fader, 102);
}

TEST_F(CustomFaderTest, OneStepIsContinuousAndNeverNaN)
{
    // One step has no interval, and dividing by steps - 1 would divide by zero. The fader has to
    // treat this count as continuous, so x 52 gives exactly 0.5.
    CustomFader& fader = faderOnParameter3("one", 0.0f);
    press(fader, 52);
    release(fader, 52);
    EXPECT_FALSE(std::isnan(fader.getValue()));
    EXPECT_FLOAT_EQ(fader.getValue(), 0.5f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.5", "end 3"}));
}

TEST_F(CustomFaderTest, APressOnTheBorderOffTheHandleOpensNoEdit)
{
    CustomFader& fader = faderOnParameter3("f", 1.0f);
    // At value 1 the handle covers x 100 to 104. x 1 is neither on it nor in the pointer range,
    // which begins at 2, so the press is declined and must not pull the value to 0.
    EXPECT_EQ(press(fader, 1), VSTGUI::kMouseEventNotHandled);
    EXPECT_FLOAT_EQ(fader.getValue(), 1.0f);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FALSE(fader.isEditing());
}

TEST_F(CustomFaderTest, ControlClickResetsToTheParametersDefaultReportedOnce)
{
    CustomFader& fader = faderOnParameter3("f", 0.2f);
    // The same border point as in the test before, but with Control the press counts wherever it
    // lands. It completes the whole edit by itself, so no release follows.
    EXPECT_EQ(press(fader, 1, VSTGUI::kLButton | VSTGUI::kControl),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(fader.getValue(), 0.7f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.7", "end 3"}));
    EXPECT_EQ(run("changed.join(' ')"), "0.700");
}

TEST_F(CustomFaderTest, WithoutChangeNotificationsTheParameterStillFollows)
{
    CustomFader& fader = faderOnParameter3("f", 0.0f);
    // This switches off the script's whenChanged alone; the listener still receives the full edit.
    run("f.wantChangesNotifications = false;");
    press(fader, 52);
    release(fader, 52);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.5", "end 3"}));
    EXPECT_EQ(run("changed.length"), "0");
}

TEST_F(CustomFaderTest, TheHandleAndFillFollowTheValueInTheClassGeometry)
{
    CustomFader& fader = faderOnParameter3("f", 0.5f);
    EXPECT_EQ(fader.getViewSize(), VSTGUI::CRect(0, 0, 104, 20));
    // Half of the 100 px of travel puts the handle's left edge at 50, and its 4 px width ends at
    // 54.
    EXPECT_EQ(fader.getHandleRect(), VSTGUI::CRect(50, 0, 54, 20));
    EXPECT_EQ(fader.getFillRect().left, fader.getStripRect().left);
}

} // namespace
