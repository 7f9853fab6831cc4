// The skinned slider: its strip, fill and handle for a value, how the pointer sets
// the value (steps, fine mode, reversed), which presses it takes, its edits, its
// drawing, and the named slider's skin keys.

#include "platform/gui/RecordingDrawContext.h"
#include "ui/toolkit/controls/AbstractSlider.h"
#include "ui/toolkit/named/Slider.h"
#include "ui/toolkit/skin/CBitmapEx.h"
#include "ui/toolkit/tests/DrawnRecords.h"
#include "ui/toolkit/tests/ControlTestKit.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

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
// These two must stay different from red, green and blue, because the drawing tests tell the
// painted bands apart by their colour alone.
constexpr CColor grey{90, 90, 90, 255};
constexpr CColor white{250, 250, 250, 255};

// A slider whose look and geometry records the test sets. Horizontal by default: a
// view 100 x 20 at (10, 20), the handle 10 x 20 travelling over the whole view.
class TestSlider final : public Tamber::AbstractSlider
{
public:
    explicit TestSlider(const CRect& size = CRect(10, 20, 110, 40), CControlListener* listener = nullptr)
        : AbstractSlider(size, listener, 7)
    {
        geometry.handleSize = CPoint(10, 20);
        // The handle range is relative to the view, so it starts at 0, 0 although the view lies at
        // (10, 20). It is worked out once from the size given here and does not follow a later
        // setViewSize.
        geometry.handleRange = CRect(0, 0, size.getWidth(), size.getHeight());
        look.borderColor = red;
        look.borderWidth = 2;
        look.backgroundColor = grey;
        look.fillColor = green;
        look.handleBorderColor = blue;
        look.handleBackgroundColor = white;
        look.handleBorderWidth = 1;
    }

    // Only the plain variant has a record; any other variant gets null. The pointer leads into
    // this object, so it is good only as long as the slider lives.
    const IProperties* getProperties(const char* variant) const override
    {
        return variant == Tamber::VARIANT_NONE ? &look : nullptr;
    }
    const IGlobalProperties* getGlobalProperties() const override { return &geometry; }
    // The fill's colour and bitmap come straight from look, whichever variant the slider is in, so
    // a test can change them between two drawings.
    CColor getFillColor() const override { return look.fillColor; }
    CBitmap* getFillBitmap() const override { return look.fillBitmap.get(); }
    void updateGeometry() override
    {
        // Counts the call before passing it on, so the tests can see when a layout is asked for.
        // Calls made while the base constructor runs are not counted, because virtual calls do not
        // reach this class until its own construction begins.
        ++layouts;
        AbstractSlider::updateGeometry();
    }

    // The tests write to both records directly. Such a write lays nothing out by itself, so a
    // geometry change has to come before the call that triggers the layout, such as setValue with
    // a new value.
    IProperties look;
    IGlobalProperties geometry;
    int layouts = 0;
};

SharedPointer<TestSlider> horizontalSlider(CControlListener* listener = nullptr)
{
    return SharedPointer<TestSlider>(new TestSlider(CRect(10, 20, 110, 40), listener), true);
}

// A vertical slider: a view 20 x 100 at (10, 20), the handle 20 x 10.
SharedPointer<TestSlider> verticalSlider()
{
    SharedPointer<TestSlider> slider(new TestSlider(CRect(10, 20, 30, 120)), true);
    // The constructor has filled in the horizontal defaults, so the direction and the handle size
    // are replaced here, before a first value lays the slider out. The handle range already fits,
    // as it came from the 20 x 100 size.
    slider->geometry.isHorizontal = false;
    slider->geometry.handleSize = CPoint(20, 10);
    return slider;
}

// Geometry --------------------------------------------------------------------------------------------------

struct GeometryCase
{
    // Streamed into the expectations, so a failing row can be told from the others by its text.
    const char* reason;
    bool vertical;
    bool reversed;
    bool bipolar;
    int32_t stripInset;
    int32_t stripOffset;
    float value;
    // The three expected rectangles are in the same coordinates as the view's own rectangle,
    // starting at (10, 20), unlike the handle range, which is relative to the view.
    CRect strip;
    CRect fill;
    CRect handle;
};

class SliderGeometryTest : public testing::TestWithParam<GeometryCase>
{
};

TEST_P(SliderGeometryTest, TheValuePlacesTheFillAndTheHandle)
{
    const GeometryCase& row = GetParam();
    const SharedPointer<TestSlider> slider = row.vertical ? verticalSlider() : horizontalSlider();
    // The geometry has to be complete before setValue. A new slider holds -1, so each row's value
    // is a different one and triggers the layout that reads these fields.
    slider->geometry.isReversed = row.reversed;
    slider->geometry.stripInset = row.stripInset;
    slider->geometry.stripOffset = row.stripOffset;
    slider->setBipolar(row.bipolar);
    slider->setValue(row.value);
    EXPECT_EQ(slider->getStripRect(), row.strip) << row.reason;
    EXPECT_EQ(slider->getFillRect(), row.fill) << row.reason;
    EXPECT_EQ(slider->getHandleRect(), row.handle) << row.reason;
}

// Handle and fill scale differently. The handle travels the range less its own length: 10 + 0.75 *
// 90 = 77.5, cut to 77. The plain fill covers the strip less half a handle: 10 + 0.75 * 95 =
// 81.25, cut to 81. Reversed uses 1 - 0.75 = 0.25, so the fill starts at 10 + 23.75, cut to 33,
// and ends at 105. Bipolar takes half a handle off both ends of the strip, 15 to 105, and fills
// from its centre at 60 to 15 + 67.5, cut to 82.
INSTANTIATE_TEST_SUITE_P(
    Values, SliderGeometryTest,
    testing::Values(GeometryCase{"horizontal: the fill runs from the left to the value, short of half a handle", false,
                                 false, false, 0, 0, 0.75f, CRect(10, 28, 110, 32), CRect(10, 28, 81, 32),
                                 CRect(77, 20, 87, 40)},
                    GeometryCase{"reversed: the fill runs from the right end to the mirrored value", false, true, false,
                                 0, 0, 0.75f, CRect(10, 28, 110, 32), CRect(33, 28, 105, 32), CRect(32, 20, 42, 40)},
                    GeometryCase{"bipolar at the centre: an empty fill", false, false, true, 0, 0, 0.5f,
                                 CRect(15, 28, 105, 32), CRect(60, 28, 60, 32), CRect(55, 20, 65, 40)},
                    GeometryCase{"bipolar at three quarters: from the centre to three quarters", false, false, true, 0,
                                 0, 0.75f, CRect(15, 28, 105, 32), CRect(60, 28, 82, 32), CRect(77, 20, 87, 40)},
                    GeometryCase{"the inset shortens the strip at both ends", false, false, false, 6, 0, 0.5f,
                                 CRect(16, 28, 104, 32), CRect(16, 28, 57, 32), CRect(55, 20, 65, 40)},
                    GeometryCase{"an offset places the strip from the range's top", false, false, false, 0, 3, 0.75f,
                                 CRect(10, 23, 110, 26), CRect(10, 23, 81, 26), CRect(77, 20, 87, 40)},
                    GeometryCase{"vertical at 0: the handle sits on the range's bottom", true, false, false, 0, 0, 0.0f,
                                 CRect(18, 20, 22, 120), CRect(18, 120, 22, 120), CRect(10, 110, 30, 120)},
                    GeometryCase{"vertical at 1: the handle sits at the range's top", true, false, false, 0, 0, 1.0f,
                                 CRect(18, 20, 22, 120), CRect(18, 25, 22, 120), CRect(10, 20, 30, 30)},
                    GeometryCase{"a value beyond the range is kept and places the handle beyond the range", false,
                                 false, false, 0, 0, 1.7f, CRect(10, 28, 110, 32), CRect(10, 28, 171, 32),
                                 CRect(163, 20, 173, 40)}));

TEST(SliderTest, OnlyADifferentValueLaysTheSliderOutAgainAndNothingIsClamped)
{
    const auto slider = horizontalSlider();
    EXPECT_EQ(slider->getRawValue(), -1.0f) << "a new slider's value is outside every range";
    slider->setValue(0.25f);
    // The count is taken after the first value, so the checks below measure differences and do not
    // depend on how many layouts came before.
    const int layouts = slider->layouts;
    slider->setValue(0.25f);
    EXPECT_EQ(slider->layouts, layouts) << "the same value again";
    slider->setValue(1.7f);
    EXPECT_EQ(slider->getValue(), 1.7f);
    slider->setBipolar(false);
    EXPECT_EQ(slider->layouts, layouts + 1) << "an unchanged bipolar flag lays out nothing";
    // Two layouts since the count was taken: one for 1.7 and one for the new size. The repeated
    // 0.25 and the unchanged flag added none.
    slider->setViewSize(CRect(10, 20, 210, 40));
    EXPECT_EQ(slider->layouts, layouts + 2) << "a new size lays out";
}

// Pointer ---------------------------------------------------------------------------------------------------

// Presses at a fraction of the horizontal slider's pointer range (the handle range
// less 2 pixels each side: x 12 to 108).
CPoint atFraction(double fraction)
{
    // For example 0.3 gives x = 12 + 28.8 = 40.8. The y of 30 is the middle of the view, so it is
    // inside the pointer range and the handle's height alike.
    return CPoint(12.0 + fraction * 96.0, 30.0);
}

struct PointerCase
{
    const char* reason;
    int32_t steps;
    bool reversed;
    bool shift;
    // The value set before the press. It matters to the fine mode, which starts from it, and it
    // decides where the handle lies when the press arrives.
    float before;
    double fraction;
    float expected;
};

class SliderPointerTest : public testing::TestWithParam<PointerCase>
{
};

TEST_P(SliderPointerTest, APressSetsTheValueAtThePointer)
{
    const PointerCase& row = GetParam();
    ToolkitTest::ControlLog listener;
    const auto slider = horizontalSlider(&listener);
    slider->setNumSteps(row.steps);
    slider->geometry.isReversed = row.reversed;
    // The -1 row sets the value a new slider already has, so nothing is laid out, and the press
    // has to be accepted through the pointer range.
    slider->setValue(row.before);
    CPoint where = atFraction(row.fraction);
    ASSERT_EQ(slider->onMouseDown(where, kLButton | (row.shift ? kShift : 0)), kMouseEventHandled) << row.reason;
    EXPECT_FLOAT_EQ(slider->getValue(), row.expected) << row.reason;
    // A press reports once even when the value stays the same, as in the two-step row, which
    // starts at 0 and ends at 0.
    EXPECT_EQ(listener.values.size(), 1u) << row.reason;
}

// Steps round to the nearest of n evenly spaced values: with five, 0.3 * 4 = 1.2 rounds to 1, and
// 1 / 4 = 0.25; with three, 0.6 rounds to 1, and 1 / 2 = 0.5. Shift adds a tenth of the distance:
// 0.5 + 0.1 * (0.9 - 0.5) = 0.54. From -1 it starts at 0, giving 0.05. The 1.01 row presses at x =
// 108.96, beyond the range's end at 108, and is taken only because the handle at value 1 covers
// 100 to 110.
INSTANTIATE_TEST_SUITE_P(
    Pointer, SliderPointerTest,
    testing::Values(
        PointerCase{"continuous: the pointer's place", 0, false, false, 0.0f, 0.3, 0.3f},
        PointerCase{"five steps: 30 % rounds to the second step", 5, false, false, 0.0f, 0.3, 0.25f},
        PointerCase{"three steps: 30 % rounds to the middle", 3, false, false, 0.0f, 0.3, 0.5f},
        PointerCase{"two steps: 30 % is the first", 2, false, false, 0.0f, 0.3, 0.0f},
        PointerCase{"one step would divide by zero: it is continuous", 1, false, false, 0.0f, 0.3, 0.3f},
        PointerCase{"shift moves a tenth of the way from 0.5 toward 0.9", 0, false, true, 0.5f, 0.9, 0.54f},
        PointerCase{"reversed: the left end is 1", 0, true, false, 0.0f, 0.0, 1.0f},
        PointerCase{"past the range's end (on the handle) is clamped to 1", 0, false, false, 1.0f, 1.01, 1.0f},
        PointerCase{"shift starts from the value clamped into the range", 0, false, true, -1.0f, 0.5, 0.05f}));

TEST(SliderTest, AVerticalSliderIsOneAtTheTopOfItsRange)
{
    const auto slider = verticalSlider();
    // The pointer range leaves out 2 pixels at each end here too, so y = 22 and y = 118 are its
    // exact ends in a view from 20 to 120. Screen y grows downwards, so the top has to be turned
    // into 1.
    CPoint top(20, 22);
    slider->onMouseDown(top, kLButton);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    CPoint bottom(20, 118);
    slider->onMouseMoved(bottom, kLButton);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
}

TEST(SliderTest, AGestureIsOneEditAndAClickOutsideHandleAndRangeOpensNone)
{
    ToolkitTest::ControlLog listener;
    const auto slider = horizontalSlider(&listener);
    slider->setValue(0.75f);

    // x = 11 is inside the view but left of the pointer range, which starts at 12, and the handle
    // is far off at 77 to 87. A refused press must open no edit, or no mouse-up would ever close
    // it.
    CPoint outside(11, 30);
    EXPECT_EQ(slider->onMouseDown(outside, kLButton), kMouseEventNotHandled) << "left of the shrunk range";
    EXPECT_FALSE(slider->isEditing());
    EXPECT_EQ(listener.begins, 0);

    // y = 21 is above the pointer range, which starts at 22, but inside the handle, which spans
    // the full height from 20 to 40.
    CPoint onHandle(80, 21);
    EXPECT_EQ(slider->onMouseDown(onHandle, kLButton), kMouseEventHandled) << "the handle takes it, range or not";
    EXPECT_TRUE(slider->isEditing());
    CPoint along = atFraction(0.5);
    slider->onMouseMoved(along, kLButton);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    CPoint without = atFraction(0.9);
    // The move still counts as handled because the gesture is open, but without the button it must
    // not set the value to 0.9.
    EXPECT_EQ(slider->onMouseMoved(without, 0), kMouseEventHandled);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f) << "a move without the button changes nothing";
    slider->onMouseUp(along, kLButton);
    EXPECT_FALSE(slider->isEditing());
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);

    // The same point would be accepted with the left button, so the refusal comes from the button
    // and not from the place.
    CPoint right = atFraction(0.5);
    EXPECT_EQ(slider->onMouseDown(right, kRButton), kMouseEventNotHandled) << "only the left button";
}

TEST(SliderTest, CommandClickResetsToZeroInAnEditOfItsOwn)
{
    ToolkitTest::ControlLog listener;
    const auto slider = horizontalSlider(&listener);
    slider->setValue(0.6f);
    CPoint where = atFraction(0.9);
    // The returned code says that no move or up event is needed, so the edit has to begin and end
    // inside the press itself.
    EXPECT_EQ(slider->onMouseDown(where, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(slider->getValue(), 0.0f);
    // The single report is the 0. The 0.9 under the pointer must not reach the listener first.
    EXPECT_EQ(listener.values, std::vector<float>{0.0f});
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_FALSE(slider->isEditing());
}

TEST(SliderTest, TheWheelIsDeclined)
{
    const auto slider = horizontalSlider();
    EXPECT_FALSE(slider->onWheel(atFraction(0.5), 1.0f, 0));
}

// Drawing ---------------------------------------------------------------------------------------------------

TEST(SliderDrawingTest, BandsThenFillThenHandleThenLabel)
{
    const auto slider = horizontalSlider();
    slider->setValue(0.75f);
    slider->look.textPosition = CPoint(3, 4);
    slider->look.textColor = blue;
    slider->setLabel("256");
    const auto records = drawn(*slider);
    // The order is what puts the parts on top of each other: the fill ends at 81 while the handle
    // starts at 77, so a handle painted earlier would lose its left 4 pixels to the fill.
    ASSERT_EQ(kindsOf(records),
              (std::vector<Kind>{Kind::rect, Kind::rect, Kind::rect, Kind::rect, Kind::rect, Kind::string}));
    EXPECT_EQ(records[0].rect, CRect(10, 20, 110, 40));
    EXPECT_EQ(records[0].fillColor, red) << "the border band";
    EXPECT_EQ(records[1].rect, CRect(12, 22, 108, 38)) << "inset by the border width";
    EXPECT_EQ(records[1].fillColor, grey);
    EXPECT_EQ(records[2].rect, CRect(10, 28, 81, 32));
    EXPECT_EQ(records[2].fillColor, green);
    EXPECT_EQ(records[3].rect, CRect(77, 20, 87, 40));
    EXPECT_EQ(records[3].fillColor, blue);
    // The handle's background is the handle inset by its border width of 1, so the blue band below
    // it stays visible as a frame.
    EXPECT_EQ(records[4].rect, CRect(78, 21, 86, 39));
    EXPECT_EQ(records[4].fillColor, white);
    EXPECT_EQ(records[5].text, "256");
    // Across, 10 + 1 + 3 = 14 and 110 - 1 + 3 = 112. Down, the view's edges move by the text
    // position alone: 20 + 4 = 24 and 40 + 4 = 44.
    EXPECT_EQ(records[5].rect, CRect(14, 24, 112, 44)) << "the view less a pixel each side, moved by the text position";
    EXPECT_EQ(records[5].fontColor, blue);
    // Drawing clears the dirty flag that setting the value and the label would otherwise leave
    // behind.
    EXPECT_FALSE(slider->isDirty());
}

TEST(SliderDrawingTest, ATransparentFillIsNotPaintedAndAHandleWithoutWidthNeither)
{
    const auto slider = horizontalSlider();
    slider->look.fillColor = kTransparentCColor;
    // The width has to be set before setValue, which lays the handle out. The height stays 20, so
    // the missing width alone is enough to leave out both handle bands.
    slider->geometry.handleSize = CPoint(0, 20);
    slider->setValue(0.5f);
    EXPECT_EQ(drawn(*slider).size(), 2u) << "only the two background bands";
}

struct FillBitmapCase
{
    const char* reason;
    bool vertical;
    bool bipolar;
    float value;
    // The point of the picture that lands on the fill's top left corner.
    CPoint offset;
};

class SliderFillBitmapTest : public testing::TestWithParam<FillBitmapCase>
{
};

TEST_P(SliderFillBitmapTest, TheFillUncoversTheStripsPictureWhereItLies)
{
    const FillBitmapCase& row = GetParam();
    const SharedPointer<TestSlider> slider = row.vertical ? verticalSlider() : horizontalSlider();
    const std::string png = ToolkitTest::pngBytes(100, 100, juce::Colours::orange);
    slider->look.fillBitmap = SharedPointer<CBitmap>(new Tamber::CBitmapEx(png.data(), png.size()), true);
    slider->setBipolar(row.bipolar);
    slider->setValue(row.value);
    const auto records = drawn(*slider);
    // Index 2 follows the two background bands. The bitmap takes the place of the fill colour,
    // which is still green here. Reading with at throws if fewer parts were drawn, so the plain
    // indexing below is reached only when the record exists.
    ASSERT_EQ(records.at(2).kind, Kind::bitmap) << row.reason;
    EXPECT_EQ(records[2].rect, slider->getFillRect()) << row.reason;
    EXPECT_EQ(records[2].bitmapOffset, row.offset) << row.reason;
}

// The picture stays fixed to the strip while the fill uncovers part of it. Vertical at 0.5, the
// fill is 0.5 * 95 = 47.5, cut to 47 rows, so 100 - 47 = 53 rows of the picture are skipped.
// Bipolar, the fill starts at 60 in a strip that starts at 15, so 45 columns are skipped.
INSTANTIATE_TEST_SUITE_P(
    Fills, SliderFillBitmapTest,
    testing::Values(FillBitmapCase{"horizontal: from the picture's left", false, false, 0.75f, CPoint(0, 0)},
                    FillBitmapCase{"vertical: anchored at the strip's bottom", true, false, 0.5f, CPoint(0, 53)},
                    FillBitmapCase{"bipolar: where the fill starts in the strip", false, true, 0.75f, CPoint(45, 0)}));

TEST(SliderDrawingTest, TheHandleShadowIsCentredOnTheHandleOverIt)
{
    const auto slider = horizontalSlider();
    const std::string png = ToolkitTest::pngBytes(20, 30, juce::Colours::black);
    slider->look.handleBitmapShadow = SharedPointer<CBitmap>(new Tamber::CBitmapEx(png.data(), png.size()), true);
    slider->setValue(0.75f);
    const auto records = drawn(*slider);
    ASSERT_EQ(records.back().kind, Kind::bitmap);
    // The handle is 77 to 87 by 20 to 40, with its centre at (82, 30). A 20 x 30 shadow around
    // that point reaches from 72 to 92 and from 15 to 45, beyond the view's top and bottom.
    EXPECT_EQ(records.back().rect, CRect(72, 15, 92, 45));
}

// The named slider ------------------------------------------------------------------------------------------

constexpr char faderText[] = "Fader";
// The template takes the address of this pointer, because a string literal cannot be a template
// argument itself. The pointer therefore has to be an object with static storage.
constexpr const char* FaderName = faderText;
using Fader = Tamber::Slider<&FaderName>;

using NamedSliderTest = ToolkitTest::SkinClassTest;

TEST_F(NamedSliderTest, TheClassGivesPlaceLookGeometryAndSteps)
{
    skinOf(
        "Fader.position = 5x6\nFader.size = 120x30\nFader.handleSize = 12x30\nFader.stripWidth = 6\n"
        "Fader.fillColor = #00ff00\nFader.fillColor.hover = #0000ff\nFader.bipolar = true\nFader.numSteps = 9\n"
        "Fader.isHorizontal = true\n");
    const SharedPointer<Fader> fader(new Fader(nullptr, 3, 4), true);
    EXPECT_EQ(fader->getViewSize(), CRect(5, 6, 125, 36));
    EXPECT_TRUE(fader->isBipolar());
    EXPECT_EQ(fader->getNumSteps(), 9) << "the class's count wins over the constructor's";
    // The range is relative to the view, so the position 5, 6 does not appear in it.
    EXPECT_EQ(fader->getGlobalProperties()->handleRange, CRect(0, 0, 120, 30)) << "by default the whole view";
    EXPECT_EQ(fader->getFillColor(), green);
    CPoint where(50, 20);
    // Entering with the pointer switches the slider to its hover record; no value or press is
    // involved.
    fader->onMouseEntered(where, 0);
    EXPECT_EQ(fader->getFillColor(), blue) << "the hover record";
    EXPECT_TRUE(fader->isTypeOf("Slider"));
    EXPECT_TRUE(fader->isTypeOf("CControl"));
    EXPECT_STREQ(fader->getClassName(), "Slider");
}

TEST_F(NamedSliderTest, ASkinWithoutColoursPaintsMagentaBandsAndNoFill)
{
    skinOf("Fader.size = 100x20\nFader.handleSize = 10x20\n");
    const SharedPointer<Fader> fader(new Fader(nullptr, 3), true);
    EXPECT_EQ(fader->getNumSteps(), 0);
    fader->setValue(0.5f);
    // The first drawing may create the look records and read the skin for them. The lookup counter
    // is shared, so it is reset after this drawing and counts the second one alone.
    drawn(*fader);
    Tamber::GuiProperties::resetLookupCount();
    const auto records = drawn(*fader);
    EXPECT_EQ(Tamber::GuiProperties::lookupCount(), 0u) << "once its records exist, drawing reads no skin";
    // A missing fill colour leaves the fill out, while the other missing colours are painted in
    // the colour that marks a missing key.
    ASSERT_EQ(records.size(), 4u) << "two background bands and the handle's two, no fill";
    for (const auto& record : records)
        EXPECT_EQ(record.fillColor, Tamber::GuiProperties::missingColor);
}

} // namespace
