// The vector knob: its value arc per mode, the drag (range, direction, fine mode,
// polarity, the secondary ticks), when its listener hears changes, its drawing, and
// the named knob's skin keys.

#include "platform/gui/CFrame.h"
#include "platform/gui/RecordingDrawContext.h"
#include "ui/toolkit/controls/VectorKnobBase.h"
#include "ui/toolkit/named/VectorKnob.h"
#include "ui/toolkit/tests/DrawnRecords.h"
#include "ui/toolkit/tests/ControlTestKit.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using Platform::Gui::RecordingDrawContext;
using Kind = RecordingDrawContext::Record::Kind;
using ToolkitTest::drawn;
using ToolkitTest::kindsOf;

using ToolkitTest::blue;
using ToolkitTest::green;
using ToolkitTest::red;

// A knob of 100 x 100 pixels at (10, 10) whose look the test sets (the defaults of
// the look record otherwise).
class TestKnob final : public VectorKnobBase
{
public:
    explicit TestKnob(CControlListener* listener = nullptr) : VectorKnobBase(CRect(10, 10, 110, 110), listener, 5) {}

    const IProperties* getProperties(const char* variant) const override
    {
        // As in a skin that defines the plain look alone, other variants get null. The record
        // lives inside the knob, so tests can change it between calls.
        return variant == Tamber::VARIANT_NONE ? &look : nullptr;
    }

    IProperties look;
};

SharedPointer<TestKnob> makeKnob(CControlListener* listener = nullptr)
{
    return SharedPointer<TestKnob>(new TestKnob(listener), true);
}

// The middle of the test knob's view. Presses start here because it is well away from the
// secondary ticks, which lie about 50 pixels out.
const CPoint centre(60, 60);

// Arcs ------------------------------------------------------------------------------------------------------

struct ArcCase
{
    const char* reason;
    int32_t mode;
    float value;
    float start;
    float end;
};

class KnobArcTest : public testing::TestWithParam<ArcCase>
{
};

TEST_P(KnobArcTest, TheModeAndTheValueSetTheArc)
{
    const ArcCase& row = GetParam();
    const auto knob = makeKnob();
    // The mode is set before the value, so the arc that is checked comes from the value's own
    // update under that mode.
    knob->setArcMode(row.mode);
    knob->setValue(row.value);
    EXPECT_FLOAT_EQ(knob->getArcStart(), row.start) << row.reason;
    EXPECT_FLOAT_EQ(knob->getArcEnd(), row.end) << row.reason;
}

// Angles are in degrees, 0 at the top and growing counter-clockwise, and a value sits at 150 - 300
// * value: 0.25 gives 75 and 0.75 gives -75. Arcs run counter-clockwise from start to end, so
// below the middle the top is written as 360 and the arc covers the 75 degrees from there to the
// value. The pointer arc is the value's angle, 0 at 0.5, with 2 degrees on either side. The
// unknown mode keeps the initial 210 to 150, the whole dial.
INSTANTIATE_TEST_SUITE_P(
    Modes, KnobArcTest,
    testing::Values(ArcCase{"unipolar: from the value back to the dial's start", 0, 0.25f, 75.0f, 150.0f},
                    ArcCase{"unipolar at 0: an empty arc", 0, 0.0f, 150.0f, 150.0f},
                    ArcCase{"unipolar at 1: the whole dial", 0, 1.0f, -150.0f, 150.0f},
                    ArcCase{"bipolar above the middle: from the value to the top", 1, 0.75f, -75.0f, 0.0f},
                    ArcCase{"bipolar below the middle: from the top to the value", 1, 0.25f, 360.0f, 75.0f},
                    ArcCase{"pointer: 4 degrees at the value", 2, 0.5f, -2.0f, 2.0f},
                    ArcCase{"another mode leaves the arc alone", 7, 0.5f, 210.0f, 150.0f}));

TEST(VectorKnobTest, ANewModeRestartsTheArcFromTheDialsStart)
{
    const auto knob = makeKnob();
    knob->setArcMode(VectorKnobBase::bipolarArc);
    knob->setValue(0.75f);
    ASSERT_FLOAT_EQ(knob->getArcEnd(), 0.0f);
    // Changing the mode works the arc out again from the current value without another setValue.
    // The start stays at -75, but the end must go back to 150, since a bipolar arc above the
    // middle had moved it to 0.
    knob->setArcMode(VectorKnobBase::unipolarArc);
    EXPECT_FLOAT_EQ(knob->getArcStart(), -75.0f);
    EXPECT_FLOAT_EQ(knob->getArcEnd(), 150.0f) << "not the bipolar top any more";
    EXPECT_EQ(knob->getKnobMode(), VectorKnobBase::unipolarArc);
}

TEST(VectorKnobTest, TheValueIsKeptAsGivenAndTheArcFollowsIt)
{
    const auto knob = makeKnob();
    knob->setValue(1.5f);
    EXPECT_EQ(knob->getValue(), 1.5f);
    // Nothing is clamped on this path: 150 - 300 * 1.5 = -300, an angle beyond the dial's end at
    // -150.
    EXPECT_FLOAT_EQ(knob->getArcStart(), -300.0f);
}

// Dragging --------------------------------------------------------------------------------------------------

struct DragCase
{
    const char* reason;
    int32_t range;
    // Which axis has to move for the drag to count: 0 horizontal, 1 vertical, 2 either.
    int32_t direction;
    int32_t polarity;
    float scale;
    bool shift;
    CPoint movement;
    float expected;
};

class KnobDragTest : public testing::TestWithParam<DragCase>
{
};

TEST_P(KnobDragTest, ADragFromTwoTenthsTurnsTheKnob)
{
    const DragCase& row = GetParam();
    const auto knob = makeKnob();
    knob->setDragRange(row.range);
    knob->setDragPolarity(row.polarity);
    // Direction and scale are read from the look record, while range and polarity are settings of
    // the knob itself. All four are in place before the press.
    knob->look.dragDirection = row.direction;
    knob->look.dragScale = row.scale;
    knob->setValue(0.2f);
    const CButtonState buttons(kLButton | (row.shift ? kShift : 0));
    CPoint down = centre;
    ASSERT_EQ(knob->onMouseDown(down, buttons), kMouseEventHandled);
    CPoint to = centre + row.movement;
    // The move is handled in every row, also where the drag is ignored and the value stays at 0.2.
    EXPECT_EQ(knob->onMouseMoved(to, buttons), kMouseEventHandled);
    EXPECT_FLOAT_EQ(knob->getValue(), row.expected) << row.reason;
    knob->onMouseUp(to, buttons);
}

// The change is (right + up) / range * scale, with a tenth of that under shift and the opposite
// sign for polarity 1. So 50 up of 100 adds 0.5 to 0.2, and 10 up with a scale of 2 adds 0.2. The
// direction only decides whether the drag counts: in horizontal mode a drag with no sideways
// movement is ignored, but once there is some, both axes add up, so 10 right and 10 up give 20 /
// 100 = 0.2. A range of 0 must never reach the division.
INSTANTIATE_TEST_SUITE_P(
    Drags, KnobDragTest,
    testing::Values(
        DragCase{"50 pixels up of 100", 100, 2, 0, 1.0f, false, CPoint(0, -50), 0.7f},
        DragCase{"shift: a tenth as far", 100, 2, 0, 1.0f, true, CPoint(0, -50), 0.25f},
        DragCase{"200 pixels up is clamped at 1", 100, 2, 0, 1.0f, false, CPoint(0, -200), 1.0f},
        DragCase{"right turns it up too", 100, 2, 0, 1.0f, false, CPoint(30, 0), 0.5f},
        DragCase{"down turns it down", 100, 2, 0, 1.0f, false, CPoint(0, 10), 0.1f},
        DragCase{"horizontal only: a vertical drag is ignored", 100, 0, 0, 1.0f, false, CPoint(0, -50), 0.2f},
        DragCase{"horizontal only: 10 right and 10 up count both", 100, 0, 0, 1.0f, false, CPoint(10, -10), 0.4f},
        DragCase{"vertical only: a horizontal drag is ignored", 100, 1, 0, 1.0f, false, CPoint(30, 0), 0.2f},
        DragCase{"polarity 1: up turns it down", 100, 2, 1, 1.0f, false, CPoint(0, -10), 0.1f},
        DragCase{"the drag scale multiplies", 100, 2, 0, 2.0f, false, CPoint(0, -10), 0.4f},
        DragCase{"a range of 50 pixels doubles the turn", 50, 2, 0, 1.0f, false, CPoint(0, -10), 0.4f},
        DragCase{"a range of 0 has no step: the drag is ignored", 0, 2, 0, 1.0f, false, CPoint(0, -50), 0.2f}));

TEST(VectorKnobTest, TheKnobsOwnRangeClampsTheDrag)
{
    const auto knob = makeKnob();
    knob->setMax(0.5f);
    knob->setValue(0.2f);
    CPoint down = centre;
    knob->onMouseDown(down, kLButton);
    // 60 pixels up with the default range would bring 0.2 to 0.8, so the result of 0.5 comes from
    // the knob's own maximum and not from the usual limit of 1.
    CPoint to(60, 0);
    knob->onMouseMoved(to, kLButton);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(knob->getMax(), 0.5f);
}

TEST(VectorKnobTest, OnlyTheLeftButtonTurnsIt)
{
    const auto knob = makeKnob();
    knob->setValue(0.2f);
    CPoint down = centre;
    EXPECT_EQ(knob->onMouseDown(down, kRButton), kMouseEventNotHandled);
    knob->onMouseDown(down, kLButton);
    CPoint to(60, 20);
    // Here a move without the button is not handled, even though the left press before it was
    // taken, and the 40 pixels it covers leave the value alone.
    EXPECT_EQ(knob->onMouseMoved(to, 0), kMouseEventNotHandled) << "a move without the button";
    EXPECT_FLOAT_EQ(knob->getValue(), 0.2f);
    EXPECT_FALSE(knob->onWheel(centre, 1.0f, 0));
}

// A knob with a secondary arc from 0.2 to 0.8 and ticks 6 pixels long, drawn once so
// its ticks are placed.
SharedPointer<TestKnob> knobWithRange()
{
    auto knob = makeKnob();
    knob->look.secondaryArcLineWidth = 2;
    knob->look.secondaryArcColor = green;
    knob->look.secondaryArcHandleStartLength = 6;
    knob->look.secondaryArcHandleEndLength = 6;
    knob->look.secondaryArcHandleStartColor = red;
    knob->look.secondaryArcHandleEndColor = blue;
    knob->setSecondaryStart(0.2f);
    knob->setSecondaryEnd(0.8f);
    knob->setValue(0.5f);
    // The ticks' midpoints are remembered while they are drawn. Without this drawing a press would
    // have no current tick positions to compare with.
    drawn(*knob);
    return knob;
}

TEST(VectorKnobTest, APressNearATickDragsThatEndOfTheSecondaryArc)
{
    struct Case
    {
        const char* reason;
        float bound;
        float secondaryStart;
        float secondaryEnd;
        float value;
    };
    // Each drag goes 20 pixels up, which adds 0.2 to whatever was picked: the end goes from 0.8 to
    // 1.0, the start from 0.2 to 0.4, the value from 0.5 to 0.7. The other two numbers of a row
    // must stay as they were.
    const Case cases[] = {
        {"within 10 pixels of the end tick", 0.8f, 0.2f, 1.0f, 0.5f},
        {"within 10 pixels of the start tick", 0.2f, 0.4f, 0.8f, 0.5f},
        {"away from both ticks: the value", 0.5f, 0.2f, 0.8f, 0.7f},
    };
    for (const Case& row : cases)
    {
        // A fresh knob for each row, since a drag moves a bound and would shift the ticks for the
        // next one.
        const auto knob = knobWithRange();
        // 8 pixels out from the tick's midpoint along the dial's radius... and a little across it.
        const CPoint tick = VectorKnobBase::pointOnDial(centre, 53.0 + 8.0, row.bound);
        CPoint down(tick.x + 1.0, tick.y);
        knob->onMouseDown(down, kLButton);
        CPoint up(down.x, down.y - 20.0);
        knob->onMouseMoved(up, kLButton);
        knob->onMouseUp(up, kLButton);
        EXPECT_FLOAT_EQ(knob->getSecondaryStart(), row.secondaryStart) << row.reason;
        EXPECT_FLOAT_EQ(knob->getSecondaryEnd(), row.secondaryEnd) << row.reason;
        EXPECT_FLOAT_EQ(knob->getValue(), row.value) << row.reason;
    }
}

TEST(VectorKnobTest, TicksAreDrawnRadiallyAndRememberedAtTheirMidpoints)
{
    const auto knob = knobWithRange();
    const auto records = drawn(*knob);
    // The value arc is missing because its colour is transparent by default, so the secondary arc
    // comes first, followed by the start tick and the end tick.
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::arc, Kind::line, Kind::line}));
    EXPECT_EQ(records[0].frameColor, green);
    EXPECT_FLOAT_EQ(records[0].startAngle, 150.0f - 300.0f * 0.8f) << "from the higher bound";
    // The bounds are 0.6 apart, and 0.6 * 300 degrees is 180.
    EXPECT_FLOAT_EQ(records[0].sweep, 180.0f) << "counter-clockwise over the dial to the lower one";
    const CPoint inner = VectorKnobBase::pointOnDial(centre, 50.0, 0.2f);
    const CPoint outer = VectorKnobBase::pointOnDial(centre, 56.0, 0.2f);
    // A line's record keeps its first point in left and top and its second in right and bottom, so
    // these two checks show that the tick runs from the inside outwards.
    EXPECT_NEAR(records[1].rect.left, inner.x, 1e-9);
    EXPECT_NEAR(records[1].rect.bottom, outer.y, 1e-9);
    EXPECT_EQ(records[1].frameColor, red);
    EXPECT_EQ(records[2].frameColor, blue);
    // The midpoint is what a press is measured against. For the bound 0.2 the tick runs from (10,
    // 60) to (4, 60), so the point is (7, 60).
    EXPECT_NEAR(knob->getStartTickPoint().x, (inner.x + outer.x) / 2.0, 1e-9);
    EXPECT_NEAR(knob->getStartTickPoint().y, (inner.y + outer.y) / 2.0, 1e-9);
}

TEST(VectorKnobTest, ASecondaryRangeGivenTheOtherWayRoundIsDrawnOverTheSameArc)
{
    const auto knob = knobWithRange();
    knob->setSecondaryStart(0.8f);
    knob->setSecondaryEnd(0.2f);
    const auto records = drawn(*knob);
    // The start angle is the telling check. With the bounds taken as given, the arc would start at
    // 90 and also sweep 180 degrees, but through the bottom of the dial, where no value lies.
    EXPECT_FLOAT_EQ(records.at(0).startAngle, -90.0f);
    EXPECT_FLOAT_EQ(records.at(0).sweep, 180.0f) << "never across the gap at the bottom";
}

// Reports ---------------------------------------------------------------------------------------------------

// Drags a knob 10, 20 and 30 pixels up in one gesture.
void dragThreeSteps(VectorKnobBase& knob)
{
    CPoint down = centre;
    knob.onMouseDown(down, kLButton);
    for (double dy : {10.0, 20.0, 30.0})
    {
        CPoint to(centre.x, centre.y - dy);
        knob.onMouseMoved(to, kLButton);
    }
    // The button is released where the last move ended, so the mouse-up adds no change of its own.
    CPoint up(centre.x, centre.y - 30.0);
    knob.onMouseUp(up, kLButton);
}

TEST(VectorKnobTest, TheListenerHearsEveryStepOrOneChangePerGesture)
{
    ToolkitTest::ControlLog everyStep;
    const auto knob = makeKnob(&everyStep);
    // setValue reports nothing to the listener, so the three values counted below are those of the
    // drag.
    knob->setValue(0.2f);
    dragThreeSteps(*knob);
    EXPECT_EQ(everyStep.values.size(), 3u);
    EXPECT_EQ(everyStep.begins, 1);
    EXPECT_EQ(everyStep.ends, 1);

    ToolkitTest::ControlLog atTheEnd;
    const auto quiet = makeKnob(&atTheEnd);
    // With this set, the moves still turn the knob but the report waits for the end of the edit.
    // The one value heard is the final one: 0.2 + 30 / 100 = 0.5.
    quiet->setNotifyOnEndEditOnly(true);
    quiet->setValue(0.2f);
    dragThreeSteps(*quiet);
    ASSERT_EQ(atTheEnd.values.size(), 1u) << "one change per gesture, at mouse-up";
    EXPECT_FLOAT_EQ(atTheEnd.values[0], 0.5f);
}

TEST(VectorKnobTest, CommandClickResetsToTheDefaultValueInOneEdit)
{
    ToolkitTest::ControlLog listener;
    const auto knob = makeKnob(&listener);
    // The returned code promises the knob no mouse-up, so even with reports held back to the end
    // of an edit, the press has to close its edit and report before it returns.
    knob->setNotifyOnEndEditOnly(true);
    knob->setDefaultValue(0.5f);
    knob->setValue(0.9f);
    CPoint down = centre;
    EXPECT_EQ(knob->onMouseDown(down, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(listener.values, std::vector<float>{0.5f});
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
}

TEST(VectorKnobTest, AValueEqualToTheLastReportedOneIsNotReportedAgain)
{
    ToolkitTest::ControlLog listener;
    const auto knob = makeKnob(&listener);
    knob->setValueAndNotify(0.3f);
    knob->setValueAndNotify(0.3f);
    knob->setValueAndNotify(std::numeric_limits<float>::quiet_NaN());
    knob->setValueAndNotify(std::numeric_limits<float>::quiet_NaN());
    // One report for the two calls with 0.3 and one for each NaN. A comparison with NaN is never
    // equal, so the check against the last reported value cannot hold it back.
    EXPECT_EQ(listener.values.size(), 3u) << "NaN differs even from NaN";
}

TEST(VectorKnobTest, TheValueIsFormattedAsATruncatedPercentage)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // 0.457 would round to 46 but is cut to 45. NaN and 1e20 have no int value, and converting
    // them directly is undefined in C++, so they need an answer of their own: 0 for NaN and the
    // largest int for a value too big.
    const Case cases[] = {{0.457f, "45"},
                          {1.0f, "100"},
                          {0.0f, "0"},
                          {-0.2f, "-20"},
                          {std::numeric_limits<float>::quiet_NaN(), "0"},
                          {1e20f, "2147483647"}};
    for (const Case& row : cases)
    {
        const auto knob = makeKnob();
        knob->setValue(row.value);
        char buffer[16] = {};
        EXPECT_TRUE(knob->formatValue(buffer, sizeof(buffer)));
        EXPECT_STREQ(buffer, row.text) << row.value;
    }
    const auto knob = makeKnob();
    knob->setValue(0.5f);
    // The buffer has room for one digit and the terminator, so 50 becomes 5. It is filled with x
    // beforehand, so a zero that was already there cannot pass for the terminator.
    char small[2] = {'x', 'x'};
    knob->formatValue(small, sizeof(small));
    EXPECT_STREQ(small, "5") << "cut to the buffer, always terminated";
}

// Drawing ---------------------------------------------------------------------------------------------------

TEST(VectorKnobDrawingTest, DiscThenArcThenMark)
{
    const auto knob = makeKnob();
    knob->look.discBackgroundColor = green;
    knob->look.discFrameColor = blue;
    knob->look.discLineWidth = 2;
    knob->look.discInsetX = 3;
    knob->look.discInsetY = 1;
    knob->look.arcColor = red;
    knob->look.arcLineWidth = 4;
    knob->look.arcInsetX = 6;
    knob->look.arcInsetY = 6;
    knob->look.markColor = blue;
    knob->look.markWidth = 2;
    knob->look.markLength = 40;
    knob->look.markLengthCoeff = 0.5f;
    knob->setValue(0.5f);
    const auto records = drawn(*knob);
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::ellipse, Kind::ellipse, Kind::arc, Kind::line}));
    // On the left 10 + 3 + 2 = 15 and at the top 10 + 1 + 2 = 13. The filled disc and its stroked
    // frame are two separate drawings.
    EXPECT_EQ(records[0].rect, CRect(15, 13, 105, 107)) << "inset by the disc inset and its line width";
    EXPECT_EQ(records[0].style, kDrawFilled);
    EXPECT_EQ(records[1].style, kDrawStroked);
    EXPECT_EQ(records[1].lineWidth, 2.0);
    // The arc's rectangle is inset by its own inset of 6 alone. Its line width of 4 is not taken
    // off, unlike the disc's.
    EXPECT_EQ(records[2].rect, CRect(16, 16, 104, 104));
    EXPECT_EQ(records[2].frameColor, red);
    EXPECT_EQ(records[2].lineWidth, 4.0);
    // At 0.5 the unipolar arc runs from the top, 0 degrees, back to the dial's start at 150.
    EXPECT_FLOAT_EQ(records[2].startAngle, 0.0f);
    EXPECT_FLOAT_EQ(records[2].sweep, 150.0f);
    EXPECT_EQ(records[2].drawMode, kAntiAliasing);
    // Straight up at 0.5: the outer half of a 40-pixel mark.
    EXPECT_NEAR(records[3].rect.left, 60.0, 1e-9);
    // The mark runs outwards from 20 to 40 pixels from the centre, so its first point is at y = 60
    // - 20 = 40 and its second at 60 - 40 = 20. Pointing up, its recorded bottom is therefore
    // smaller than its top.
    EXPECT_NEAR(records[3].rect.top, 40.0, 1e-9);
    EXPECT_NEAR(records[3].rect.bottom, 20.0, 1e-9);
    EXPECT_EQ(records[3].lineWidth, 2.0);
    EXPECT_FALSE(knob->isDirty());
}

TEST(VectorKnobDrawingTest, TheMarkPointsWhereTheValueSits)
{
    struct Case
    {
        float value;
        CPoint direction;
    };
    // The dial's ends lie 30 degrees to either side of straight down, so their offsets are sin 30
    // = 0.5 across and cos 30 = 0.866 down. Screen y grows downwards, which makes the lower points
    // positive.
    const double s = std::sqrt(3.0) / 2.0;
    const Case cases[] = {{0.0f, CPoint(-0.5, s)}, {0.5f, CPoint(0.0, -1.0)}, {1.0f, CPoint(0.5, s)}};
    for (const Case& row : cases)
    {
        // With the centre at the origin and a radius of 1, the returned point is the direction
        // itself.
        const CPoint at = VectorKnobBase::pointOnDial(CPoint(0, 0), 1.0, row.value);
        EXPECT_NEAR(at.x, row.direction.x, 1e-9) << row.value;
        EXPECT_NEAR(at.y, row.direction.y, 1e-9) << row.value;
    }
}

TEST(VectorKnobDrawingTest, TransparentPartsZeroWidthsAndEmptyArcsDrawNothing)
{
    const auto knob = makeKnob();
    knob->setValue(0.5f);
    ASSERT_EQ(knob->look.arcColor, kTransparentCColor);
    EXPECT_TRUE(drawn(*knob).empty()) << "a knob of defaults: every colour transparent";
    // The width is left at its default, so giving the arc a colour is enough to make it appear.
    // Each step after this one takes away a single condition.
    knob->look.arcColor = red;
    ASSERT_EQ(drawn(*knob).size(), 1u);
    knob->look.arcLineWidth = 0;
    EXPECT_TRUE(drawn(*knob).empty()) << "an arc of width 0";
    knob->look.arcLineWidth = 1;
    // At 0 a unipolar arc starts and ends at 150. The value stays at 0 for the mark check below,
    // so the arc, still red and 1 wide, adds nothing to that drawing.
    knob->setValue(0.0f);
    EXPECT_TRUE(drawn(*knob).empty()) << "an empty arc at 0";
    knob->look.markColor = red;
    knob->look.markLength = 10;
    EXPECT_TRUE(drawn(*knob).empty()) << "a mark of width 0";
}

TEST(VectorKnobTest, AttachingTakesTheMouseInsideTheInset)
{
    const auto knob = makeKnob();
    // The inset has to be set before the knob is added, since the mouse area is worked out from it
    // on attaching: 10 + 5 and 110 - 5 across, 10 + 8 and 110 - 8 down.
    knob->look.mouseableAreaInset = CPoint(5, 8);
    const SharedPointer<CFrame> frame(new CFrame(CRect(0, 0, 200, 200), nullptr), true);
    // A VSTGUI container takes over a reference to the view it is given and drops it in removeAll.
    // The knob takes this extra one for the frame, so the smart pointer's own reference is still
    // there afterwards.
    knob->remember();
    frame->addView(knob.get());
    EXPECT_EQ(knob->getMouseableArea(), CRect(15, 18, 105, 102));
    frame->removeAll();
}

// The named knob --------------------------------------------------------------------------------------------

constexpr char dialText[] = "Dial";
// The address of this pointer is the template argument that ties the class to its skin keys, so it
// needs static storage.
constexpr const char* DialName = dialText;
using Dial = VectorKnob<&DialName>;

using NamedKnobTest = ToolkitTest::SkinClassTest;

TEST_F(NamedKnobTest, TheClassGivesPlaceAndLookPerVariant)
{
    skinOf(
        "Dial.position = 4x5\nDial.size = 40x40\nDial.arcColor = #ff0000\nDial.arcColor.hover = #00ff00\n"
        "Dial.arcLineWidth = 3\nDial.dragDirection = 0\nDial.markLengthCoeff = 0.25\n");
    const SharedPointer<Dial> dial(new Dial(nullptr, 1), true);
    EXPECT_EQ(dial->getViewSize(), CRect(4, 5, 44, 45));
    EXPECT_EQ(dial->getArcColor(), red);
    const auto* look = dial->getCurrentProperties();
    EXPECT_EQ(look->arcLineWidth, 3);
    EXPECT_EQ(look->dragDirection, 0);
    EXPECT_FLOAT_EQ(look->markLengthCoeff, 0.25f);
    EXPECT_FLOAT_EQ(look->lightingAlpha, 0.5f) << "a default";
    EXPECT_EQ(look->discBackgroundColor, kTransparentCColor) << "colours default to nothing";
    CPoint where(10, 10);
    dial->onMouseEntered(where, 0);
    EXPECT_EQ(dial->getArcColor(), green);
    // The plain record has 3, but the hover record is read from its own keys. Only the arc colour
    // has a hover key, so the line width takes the default of 1. The current properties are
    // fetched again because look still points to the plain record.
    EXPECT_EQ(dial->getCurrentProperties()->arcLineWidth, 1) << "the hover record does not fall back to the plain key";
    // Here the type name includes the skin class.
    EXPECT_TRUE(dial->isTypeOf("VectorKnob<Dial>"));
    EXPECT_TRUE(dial->isTypeOf("CControl"));
}

TEST_F(NamedKnobTest, AFilmStripIsDrawnInsteadOfTheDisc)
{
    writeSkin("dial.png",
              ToolkitTest::stripBytes(40, 40, {juce::Colours::red, juce::Colours::green, juce::Colours::blue}));
    skinOf(
        "Dial.size = 40x40\nDial.backgroundBitmap = dial.png\nDial.discBackgroundColor = #0000ff\n"
        "Dial.arcColor = #ff0000\n");
    const SharedPointer<Dial> dial(new Dial(nullptr, 1), true);
    // The strip holds three 40 x 40 pictures on top of each other, so a 120-pixel picture over a
    // 40-pixel view gives three frames.
    EXPECT_EQ(dial->getFrameCount(), 3);
    // 1 picks the last frame, index 2, which starts 2 * 40 = 80 pixels down. It also makes the arc
    // non-empty, so the arc shows up in the records after the bitmap.
    dial->setValue(1.0f);
    // Lets the look records be created first, so the reset counter sees the lookups of the second
    // drawing alone.
    drawn(*dial);
    Tamber::GuiProperties::resetLookupCount();
    const auto records = drawn(*dial);
    EXPECT_EQ(Tamber::GuiProperties::lookupCount(), 0u) << "once its records exist, drawing reads no skin";
    // The disc has a colour in the skin but is still not drawn, because the film strip takes its
    // place. The arc is painted over the strip as usual.
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::bitmap, Kind::arc}));
    EXPECT_EQ(records[0].bitmapOffset, CPoint(0, 80)) << "the last frame";
}

} // namespace
