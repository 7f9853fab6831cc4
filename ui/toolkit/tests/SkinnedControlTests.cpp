// The skinned control bases drawn into a recording context: vector boxes by their
// look record, borders by their record, film-strip boxes by their frames, and the
// hover rule.

#include "platform/gui/RecordingDrawContext.h"
#include "ui/toolkit/controls/AbstractBitmapBox.h"
#include "ui/toolkit/controls/AbstractVectorBox.h"
#include "ui/toolkit/controls/IBorderDrawer.h"
#include "ui/toolkit/named/SkinClassNames.h"
#include "ui/toolkit/skin/CBitmapEx.h"
#include "ui/toolkit/tests/DrawnRecords.h"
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
using ToolkitTest::red;

// A vector box whose records the test sets: "default" and "hover".
class RecordBox final : public Tamber::AbstractVectorBox
{
public:
    explicit RecordBox(const CRect& size = CRect(10, 20, 110, 70)) : AbstractVectorBox(size, nullptr, -1) {}

    // Compares addresses, not characters, so a caller has to pass the VARIANT constants
    // themselves; an equal text stored elsewhere would get null.
    const IProperties* getProperties(const char* variant) const override
    {
        if (variant == Tamber::VARIANT_NONE)
            return plain.get();
        if (variant == Tamber::VARIANT_HOVER)
            return hover.get();
        return nullptr;
    }

    std::unique_ptr<IProperties> plain = std::make_unique<IProperties>();
    // Null until a test fills it, which makes the hover variant one without a record.
    std::unique_ptr<IProperties> hover;
    int redraws = 0;
    // Replaces the repaint by a count, so tests can tell how often a hover change asked for one.
    void redraw() override { ++redraws; }
};

class VectorBoxDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Fill and border differ in colour and the border has a width, so both are visible; tests
        // then change just the part they are about.
        look().backgroundColor = red;
        look().borderColor = blue;
        look().borderWidth = 5.0;
    }

    RecordBox::IProperties& look() { return *box->plain; }

    SharedPointer<RecordBox> box{new RecordBox(), true};
};

TEST_F(VectorBoxDrawingTest, SquareCornersFillAndStrokeTheViewInOneShape)
{
    const auto records = drawn(*box);
    ASSERT_EQ(kindsOf(records), std::vector<Kind>{Kind::rect});
    EXPECT_EQ(records[0].rect, box->getViewSize());
    EXPECT_EQ(records[0].style, kDrawFilledAndStroked);
    EXPECT_EQ(records[0].fillColor, red);
    EXPECT_EQ(records[0].frameColor, blue);
    EXPECT_EQ(records[0].lineWidth, 5.0);
    // Straight edges are drawn without smoothing, whereas the ellipse further down asks for
    // anti-aliasing.
    EXPECT_EQ(records[0].drawMode, kAliasing);
    EXPECT_FALSE(box->isDirty());
}

TEST_F(VectorBoxDrawingTest, SomeSidesFillTheViewThenOneBarOfTheBorderWidthPerSide)
{
    // Sides are bits, 1 for top and 4 for bottom, so 5 is the two of them. With a width of 5 the
    // top bar runs from 20 to 25 and the bottom one from 65 to 70.
    look().borderSides = 5;
    const auto records = drawn(*box);
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::rect, Kind::rect, Kind::rect}));
    EXPECT_EQ(records[0].rect, CRect(10, 20, 110, 70));
    EXPECT_EQ(records[0].fillColor, red);
    EXPECT_EQ(records[1].rect, CRect(10, 20, 110, 25)) << "top bar";
    EXPECT_EQ(records[1].fillColor, blue);
    EXPECT_EQ(records[2].rect, CRect(10, 65, 110, 70)) << "bottom bar";
    for (const auto& record : records)
        EXPECT_EQ(record.style, kDrawFilled);
}

TEST_F(VectorBoxDrawingTest, ANegativeRadiusPaintsAnEllipseAndAPositiveOneARoundedRectangle)
{
    // The record is read at each draw, so changing it is enough to get another shape from the same
    // box.
    look().radius = -1;
    auto records = drawn(*box);
    ASSERT_EQ(kindsOf(records), std::vector<Kind>{Kind::ellipse});
    EXPECT_EQ(records[0].style, kDrawFilledAndStroked);
    EXPECT_EQ(records[0].drawMode, kAntiAliasing);

    look().radius = 6;
    records = drawn(*box);
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::roundRect, Kind::roundRect}));
    EXPECT_EQ(records[0].style, kDrawFilled) << "the path is filled first";
    EXPECT_EQ(records[1].style, kDrawStroked) << "then stroked";
    EXPECT_EQ(records[1].radius, 6.0);
}

struct StrokeCase
{
    const char* reason;
    CColor border;
    double width;
    CColor background;
    // The styles of the records in drawing order; an empty list means that nothing is drawn.
    std::vector<CDrawStyle> expected;
};

class VectorBoxStrokeTest : public testing::TestWithParam<StrokeCase>
{
};

TEST_P(VectorBoxStrokeTest, StrokesOnlyAVisibleBorderUnlikeTheFill)
{
    const SharedPointer<RecordBox> box(new RecordBox(), true);
    box->plain->borderColor = GetParam().border;
    box->plain->borderWidth = GetParam().width;
    box->plain->backgroundColor = GetParam().background;
    std::vector<CDrawStyle> styles;
    for (const auto& record : drawn(*box))
        styles.push_back(record.style);
    EXPECT_EQ(styles, GetParam().expected) << GetParam().reason;
}

// A stroke needs a width above 0 and a border colour that is neither the fill's nor the
// transparent constant. That constant is matched on all four components, not on alpha alone: {0,
// 0, 0, 0} is just as invisible but differs in red, green and blue, so it still counts as a fill.
INSTANTIATE_TEST_SUITE_P(
    Looks, VectorBoxStrokeTest,
    testing::Values(StrokeCase{"a border in the fill's colour only fills", red, 2.0, red, {kDrawFilled}},
                    StrokeCase{"a border of width 0 only fills", blue, 0.0, red, {kDrawFilled}},
                    StrokeCase{"a transparent fill only strokes", blue, 1.0, kTransparentCColor, {kDrawStroked}},
                    StrokeCase{"transparent means (255, 255, 255, 0) exactly",
                               blue,
                               1.0,
                               CColor{0, 0, 0, 0},
                               {kDrawFilledAndStroked}},
                    StrokeCase{"nothing visible paints nothing", kTransparentCColor, 1.0, kTransparentCColor, {}}));

TEST_F(VectorBoxDrawingTest, ABoxWithoutARecordForItsVariantDrawsNothingAndStaysClean)
{
    CPoint where(20, 30);
    // Entering switches the box to the hover variant, for which this box has no record.
    box->onMouseEntered(where, 0);
    ASSERT_EQ(box->getVariant(), Tamber::VARIANT_HOVER);
    // Set by hand so that the clean state afterwards can only come from the draw, which has to
    // clear the flag even when it paints nothing.
    box->setDirty(true);
    EXPECT_TRUE(drawn(*box).empty());
    EXPECT_FALSE(box->isDirty());
}

TEST_F(VectorBoxDrawingTest, TheBackgroundBitmapComesFirstAtItsNaturalSize)
{
    const std::string png = ToolkitTest::pngBytes(30, 10, juce::Colours::green);
    look().backgroundBitmap = SharedPointer<CBitmap>(new Tamber::CBitmapEx(png.data(), png.size()), true);
    auto records = drawn(*box);
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::bitmap, Kind::rect}));
    // The record holds the area given to the bitmap call, which is the whole 100 by 50 view
    // although the picture is only 30 by 10.
    EXPECT_EQ(records[0].rect, box->getViewSize());
    EXPECT_EQ(records[0].alpha, 1.0f);
}

TEST_F(VectorBoxDrawingTest, TheValueIsStoredAsGiven)
{
    // Setting a value neither clamps nor rejects it. The strip boxes below apply the range later,
    // when they turn the value into a frame.
    box->setValue(3.5f);
    EXPECT_EQ(box->getValue(), 3.5f) << "not clamped to the range";
    EXPECT_TRUE(box->isDirty());
}

TEST_F(VectorBoxDrawingTest, HoverFlipsOnlyOnRealChangesAndOnlyWithHover)
{
    CPoint where(20, 30);
    box->onMouseEntered(where, 0);
    // Entering twice without leaving is no change, so the count stays at 1 and a repaint is not
    // asked for again.
    box->onMouseEntered(where, 0);
    EXPECT_TRUE(box->isHovered());
    EXPECT_EQ(box->redraws, 1);
    EXPECT_EQ(box->onMouseExited(where, 0), kMouseEventHandled);
    EXPECT_FALSE(box->isHovered());
    EXPECT_EQ(box->redraws, 2);

    box->setHasHover(false);
    // With hover switched off the event is still reported as handled, but neither the state nor
    // the redraw count moves.
    EXPECT_EQ(box->onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_FALSE(box->isHovered());
    EXPECT_EQ(box->redraws, 2);
}

// Border records -------------------------------------------------------------------------------------

struct SidesCase
{
    const char* text;
    int32_t expected;
};

class BorderSidesTest : public testing::TestWithParam<SidesCase>
{
};

TEST_P(BorderSidesTest, LettersChooseTheSides)
{
    EXPECT_EQ(Tamber::IBorderDrawer::parseBorderSides(GetParam().text), GetParam().expected) << GetParam().text;
}

// The letters set bits: t is 1, r is 2, b is 4 and l is 8, so "lr" gives 8 + 2 = 10. Repeating a
// letter sets the same bit again, so "ttt" stays 1. Unknown and upper-case letters set none. An
// empty text differs from one without valid letters: it means all four sides, 15, not 0.
INSTANTIATE_TEST_SUITE_P(Texts, BorderSidesTest,
                         testing::Values(SidesCase{"", 15}, SidesCase{"lr", 10}, SidesCase{"x", 0}, SidesCase{"ttt", 1},
                                         SidesCase{"tlbr", 15}, SidesCase{"LR", 0}));

class TestBorder final : public Tamber::IBorderDrawer
{
public:
    const IBorderProperties* getBorderProperties() const override { return &borderProperties_; }
    // Writable access to the same record that getBorderProperties hands out, so a change shows at
    // the next drawBorder.
    IBorderProperties& record() { return borderProperties_; }
};

TEST(BorderDrawerTest, AClosedBorderIsOneNestedRectanglePerPixelOfWidth)
{
    TestBorder border;
    border.record().borderColor = red;
    border.record().borderWidth = 3;
    RecordingDrawContext context(CRect(0, 0, 100, 100));
    // The sides are left at their default, which counts as a closed border. Each rectangle lies
    // one pixel further in than the one before: (10, 10, 50, 40), then (11, 11, 49, 39), then (12,
    // 12, 48, 38). Every one has a line width of 1, so together they make up the 3 pixels.
    border.drawBorder(&context, CRect(10, 10, 50, 40));
    const auto& records = context.records();
    ASSERT_EQ(kindsOf(records), (std::vector<Kind>{Kind::rect, Kind::rect, Kind::rect}));
    EXPECT_EQ(records[0].rect, CRect(10, 10, 50, 40));
    EXPECT_EQ(records[2].rect, CRect(12, 12, 48, 38));
    EXPECT_EQ(records[2].lineWidth, 1.0);
    EXPECT_EQ(records[2].frameColor, red);
}

TEST(BorderDrawerTest, APartialBorderIsOneLinePerSideWhateverItsWidth)
{
    TestBorder border;
    border.record().borderWidth = 3;
    // Any missing side switches from nested rectangles to single lines; the width of 3 then no
    // longer multiplies them.
    border.record().sides = 1;
    RecordingDrawContext context(CRect(0, 0, 100, 100));
    border.drawBorder(&context, CRect(10, 10, 50, 40));
    ASSERT_EQ(kindsOf(context.records()), std::vector<Kind>{Kind::line});
    EXPECT_EQ(context.records()[0].rect, CRect(10, 10, 50, 10)) << "along the top";

    // Left is 8 and bottom is 4. The drawing order is fixed by the drawer, not by the order in
    // which the bits are written here.
    border.record().sides = 8 | 4;
    // The context keeps adding to its records, so the line from the first draw has to go before
    // the new ones are counted.
    context.clear();
    border.drawBorder(&context, CRect(10, 10, 50, 40));
    ASSERT_EQ(context.records().size(), 2u);
    EXPECT_EQ(context.records()[0].rect, CRect(10, 10, 10, 40)) << "left first";
    EXPECT_EQ(context.records()[1].rect, CRect(10, 40, 50, 40)) << "then bottom";

    border.record().borderWidth = 0;
    context.clear();
    border.drawBorder(&context, CRect(10, 10, 50, 40));
    EXPECT_TRUE(context.records().empty()) << "width 0 draws nothing";
}

// Film strips -------------------------------------------------------------------------------------------

// A film-strip box over a bitmap the test gives.
class StripBox final : public Tamber::AbstractBitmapBox
{
public:
    // The strip is as wide as the box, but its frame height is given separately, so a test can
    // pair the strip with a box of another height, even 0.
    StripBox(const CRect& size, const std::vector<juce::Colour>& frames, int frameHeight)
        : AbstractBitmapBox(size, nullptr, -1)
    {
        const std::string png = ToolkitTest::stripBytes(static_cast<int>(size.getWidth()), frameHeight, frames);
        bitmap = SharedPointer<CBitmap>(new Tamber::CBitmapEx(png.data(), png.size()), true);
        // Has to follow the bitmap: the base constructor runs before this class exists and cannot
        // reach this getBitmap, so the frames can only be counted now.
        updateFrames();
    }

    // Lends the pointer out; the bitmap member keeps the reference.
    CBitmap* getBitmap() const override { return bitmap.get(); }
    bool blendsFrames() const override { return blending; }
    bool usesAlphaHitTest() const override { return alphaHits; }

    SharedPointer<CBitmap> bitmap;
    // Both switches are asked through the virtual methods, so a test may flip them after
    // construction.
    bool blending = false;
    bool alphaHits = false;
};

// Every frame is the same white, since the tests using this look at counts, offsets and alpha and
// not at pixels.
std::vector<juce::Colour> colours(int count)
{
    return std::vector<juce::Colour>(static_cast<std::size_t>(count), juce::Colours::white);
}

struct FrameCase
{
    const char* reason;
    float value;
    int32_t frame;
};

class StripFrameTest : public testing::TestWithParam<FrameCase>
{
};

TEST_P(StripFrameTest, TheValueChoosesTheFrame)
{
    const SharedPointer<StripBox> box(new StripBox(CRect(0, 0, 20, 30), colours(3), 30), true);
    ASSERT_EQ(box->getFrameCount(), 3) << "a 90-pixel strip in a 30-pixel box";
    box->setValue(GetParam().value);
    EXPECT_EQ(box->getFrame(), GetParam().frame) << GetParam().reason;
}

// The value is spread over the steps between frames, not over the frames, and then rounded: with 3
// frames 0.5 * 2 = 1 gives the middle one and 0.24 * 2 = 0.48 gives the first. A value of 7
// becomes 1 before that, so the result never passes the last frame, 2.
INSTANTIATE_TEST_SUITE_P(Values, StripFrameTest,
                         testing::Values(FrameCase{"half way rounds to the middle frame", 0.5f, 1},
                                         FrameCase{"just under a quarter stays on the first", 0.24f, 0},
                                         FrameCase{"the top of the range is the last", 1.0f, 2},
                                         FrameCase{"values above the range are clamped first", 7.0f, 2}));

TEST(StripBoxTest, FramesAreClampedAndANewFrameSetsTheValue)
{
    const SharedPointer<StripBox> box(new StripBox(CRect(0, 0, 20, 30), colours(3), 30), true);
    box->setFrame(99);
    EXPECT_EQ(box->getFrame(), 2);
    // The value follows the clamped frame, not the 99 asked for: frame 2 of 0 to 2 is 2 / 2 = 1.
    EXPECT_EQ(box->getValue(), 1.0f);
    box->setFrame(-3);
    EXPECT_EQ(box->getFrame(), 0);
    EXPECT_EQ(box->getValue(), 0.0f);
}

TEST(StripBoxTest, ABoxWithoutHeightHasOneFrame)
{
    const SharedPointer<StripBox> box(new StripBox(CRect(0, 0, 20, 0), colours(3), 30), true);
    // The count comes from the strip's height over the box's height, so a height of 0 needs its
    // own answer; it is 1 and not 0, which leaves a valid frame to show.
    EXPECT_EQ(box->getFrameCount(), 1);
}

TEST(StripBoxTest, TheShownFrameIsTheStripsRowsAtItsOffset)
{
    const SharedPointer<StripBox> box(new StripBox(CRect(5, 5, 25, 35), colours(3), 30), true);
    box->setValue(0.5f);
    const auto records = drawn(*box);
    ASSERT_EQ(kindsOf(records), std::vector<Kind>{Kind::bitmap});
    EXPECT_EQ(records[0].rect, CRect(5, 5, 25, 35));
    // Half of the range is frame 1, whose rows start at 1 * 30. The offset counts within the
    // bitmap, so the view's own position at (5, 5) plays no part in it.
    EXPECT_EQ(records[0].bitmapOffset, CPoint(0, 30));
}

struct BlendCase
{
    const char* reason;
    int frames;
    float value;
    std::vector<std::pair<double, float>> expected; // frame offsets in frames, alpha
};

class StripBlendTest : public testing::TestWithParam<BlendCase>
{
};

TEST_P(StripBlendTest, BlendingFadesTheNextFrameIn)
{
    const SharedPointer<StripBox> box(new StripBox(CRect(0, 0, 10, 10), colours(GetParam().frames), 10), true);
    box->blending = true;
    box->setValue(GetParam().value);
    std::vector<std::pair<double, float>> frames;
    for (const auto& record : drawn(*box))
        frames.emplace_back(record.bitmapOffset.y / 10.0, record.alpha);
    // Fatal on purpose of the loop below, which indexes both lists and would run past the shorter
    // one.
    ASSERT_EQ(frames.size(), GetParam().expected.size()) << GetParam().reason;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ(frames[i].first, GetParam().expected[i].first) << GetParam().reason;
        // The fade is a float remainder, 0.6 * 4 = 2.4 less 2, so it is near 0.4 but not exactly
        // that.
        EXPECT_NEAR(frames[i].second, GetParam().expected[i].second, 1e-5) << GetParam().reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, StripBlendTest,
    testing::Values(BlendCase{"between frames 2 and 3", 5, 0.6f, {{2.0, 1.0f}, {3.0, 0.4f}}},
                    BlendCase{"the top of the range is the last frame alone", 5, 1.0f, {{4.0, 1.0f}}},
                    BlendCase{"exactly on a frame fades nothing in", 5, 0.5f, {{2.0, 1.0f}, {3.0, 0.0f}}},
                    BlendCase{"one frame has nothing to blend with", 1, 0.7f, {{0.0, 1.0f}}}));

TEST(StripBoxTest, AlphaHitTestingTakesOnlyOpaquePixelsOfTheFirstFrame)
{
    const SharedPointer<StripBox> box(
        new StripBox(CRect(100, 100, 120, 110), {juce::Colours::transparentBlack, juce::Colours::red}, 10), true);
    EXPECT_TRUE(box->hitTest(CPoint(105, 105))) << "without alpha testing the mouseable area decides";
    box->alphaHits = true;
    EXPECT_FALSE(box->hitTest(CPoint(105, 105))) << "the first frame is transparent there";
    // Now the red, opaque frame is the one shown, yet the test point is still looked up in the
    // transparent first one.
    box->setValue(1.0f);
    EXPECT_FALSE(box->hitTest(CPoint(105, 105))) << "the first frame's rows, whatever frame shows";
    // 99 lies left of the box's edge at 100, so the point fails on the area before any pixel
    // matters.
    EXPECT_FALSE(box->hitTest(CPoint(99, 105))) << "outside the mouseable area";
}

} // namespace
