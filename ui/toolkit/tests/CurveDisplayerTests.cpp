// The curve displayer: its pixel maps, the grid, the columns and line of a curve,
// gradient fills, the axes, and the named displayer's skin keys.

#include "dspblocks/random/RandomState.h"
#include "platform/gui/OffscreenImage.h"
#include "platform/gui/RecordingDrawContext.h"
#include "ui/toolkit/curves/ICurveDisplayerProperties.h"
#include "ui/toolkit/named/CurveDisplayer.h"
#include "ui/toolkit/tests/DrawnRecords.h"
#include "ui/toolkit/tests/ControlTestKit.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace VSTGUI;
using Platform::Gui::RecordingDrawContext;
using Kind = RecordingDrawContext::Record::Kind;
using Properties = Tamber::ICurveDisplayer::ICurveDisplayerProperties;
using ToolkitTest::drawn;
using ToolkitTest::kindsOf;

using ToolkitTest::blue;
using ToolkitTest::green;
using ToolkitTest::red;
// Not one of the shared pure colours, so grid lines can be told from the red, green and blue that
// other parts are drawn in.
constexpr CColor grey{90, 90, 90, 255};

// A view showing a curve the test gives, with a drawing record the test sets. The
// curve area is the view's own (0, 0, width, height) unless the test changes it.
class CurveView final : public CView, public Tamber::ICurveDisplayer
{
public:
    // The area is in the view's own coordinates, so it starts at 0, 0 wherever the view sits. A
    // view at (10, 20, 111, 71) gets an area 101 wide and 51 high, and its records come out
    // shifted by 10 and 20.
    explicit CurveView(const CRect& size) : CView(size) { setCurveArea(0.0, 0.0, size.getWidth(), size.getHeight()); }

    // One point for each whole column of the area, with a fraction of a column cut off. The count
    // follows the area, not the view: setting another area changes it.
    int getNumPoints() const override { return static_cast<int>(right_ - left_); }
    CRect getViewRect() const override { return getViewSize(); }
    // Each request is logged before it is answered, so a test can check how often and at which
    // fractions the displayer samples, whatever the curve returns.
    float getValue(float fraction) override
    {
        asked.push_back(fraction);
        return curve(fraction);
    }
    void draw(CDrawContext* context) override
    {
        // Nothing but the curve is drawn, no background or border. The tests that count records or
        // read them from the end depend on that.
        drawCurve(context, look);
        setDirty(false);
    }

    // Flat at 0, the middle of the default range of -1 to 1. A test that sets no curve therefore
    // gets columns lying on the baseline.
    std::function<float(float)> curve = [](float) { return 0.0f; };
    std::vector<float> asked;
    // Tests fill in just the parts they look at. The fill colour is transparent by default, so a
    // test that leaves it alone gets no columns among its records.
    Properties look;
};

SharedPointer<CurveView> viewOf(const CRect& size)
{
    return SharedPointer<CurveView>(new CurveView(size), true);
}

/** The records of one colour and kind. */
RecordingDrawContext::Record nthOf(const ToolkitTest::Records& records, Kind kind, const CColor& color, std::size_t n)
{
    // The index is compared and counted down last, after kind and colour have matched, so records
    // that don't match use up none of it. With n = 1 the first match lowers n to 0 and the second
    // is returned.
    for (const auto& record : records)
        if (record.kind == kind && record.frameColor == color && n-- == 0)
            return record;
    // With n or fewer matches an empty record comes back instead of a failure. Assert the count
    // first where a missing record should be reported as such.
    return {};
}

std::size_t countOf(const ToolkitTest::Records& records, Kind kind, const CColor& color)
{
    std::size_t count = 0;
    // Points are counted whatever their colour, because a gradient gives each of them its own; for
    // the other kinds the colour must match.
    for (const auto& record : records)
        if (record.kind == kind && (kind == Kind::point || record.frameColor == color))
            ++count;
    return count;
}

// Maps ------------------------------------------------------------------------------------------------------

struct RowCase
{
    const char* reason;
    double top;
    double bottom;
    float value;
    // A row in the view's coordinates, counted downward, so the larger value has the smaller row.
    double row;
};

class CurveRowTest : public testing::TestWithParam<RowCase>
{
};

// The value range is the default -1 to 1. For the area from 0 to 101 the row is (1 - value) / 2 *
// 100, which puts 0 on row 50. The 100 is the height less one, since the first and last rows both
// carry a value.
TEST_P(CurveRowTest, AValueMapsToItsRowAndBack)
{
    const RowCase& row = GetParam();
    const auto view = viewOf(CRect(0, 0, 50, 200));
    view->setCurveArea(0.0, row.top, 50.0, row.bottom);
    EXPECT_DOUBLE_EQ(view->yToPixel(row.value), row.row) << row.reason;
    // The reverse map starts from the row in the table, not from the result of yToPixel, so equal
    // mistakes in both maps can't cancel out. It runs unclamped, which would otherwise hide a
    // value just outside the range.
    EXPECT_FLOAT_EQ(view->pixelToY(false, row.row), row.value) << row.reason;
}

INSTANTIATE_TEST_SUITE_P(Rows, CurveRowTest,
                         testing::Values(RowCase{"the top value on the area's top row", 0.0, 101.0, 1.0f, 0.0},
                                         RowCase{"the bottom value on row bottom - top - 1", 0.0, 101.0, -1.0f, 100.0},
                                         RowCase{"0 half way", 0.0, 101.0, 0.0f, 50.0},
                                         RowCase{"an area lower down still ends on row bottom - top - 1: 99, not 109",
                                                 10.0, 110.0, -1.0f, 99.0},
                                         RowCase{"and starts on its top row", 10.0, 110.0, 1.0f, 10.0}));

TEST(CurveMapTest, ClampingKeepsPointsInsideTheRanges)
{
    const auto view = viewOf(CRect(0, 0, 101, 101));
    // The area starts 20 to the right and ends beyond the view's edge at 101: the maps must go by
    // the area alone. It is 101 columns wide, so there are 100 steps; pixel 10 gives (10 - 20) /
    // 100 = -0.1 and pixel 70 gives 0.5.
    view->setCurveArea(20.0, 0.0, 121.0, 101.0);
    EXPECT_FLOAT_EQ(view->pixelToX(true, 10.0), 0.0f) << "left of the area, clamped";
    EXPECT_FLOAT_EQ(view->pixelToX(false, 10.0), -0.1f) << "unclamped, below the range";
    EXPECT_FLOAT_EQ(view->pixelToX(false, 70.0), 0.5f);
    EXPECT_DOUBLE_EQ(view->xToPixel(0.5f), 70.0);
    // Rows grow downward, so a pixel above the area clamps to the largest value and one below it
    // to the smallest.
    EXPECT_FLOAT_EQ(view->pixelToY(true, -30.0), 1.0f);
    EXPECT_FLOAT_EQ(view->pixelToY(true, 300.0), -1.0f);
}

TEST(CurveMapTest, TheValueScaleZoomsTheValues)
{
    const auto view = viewOf(CRect(0, 0, 50, 101));
    // A value of 0.5 times 2 is 1, the top row. Going back, the top row is fraction 1 of the
    // range, divided by 2 is 0.5, and half way between -1 and 1 is 0. A value sent through both
    // maps thus changes from 0.5 to 0, so don't use them as a round trip while a scale is set.
    view->setValueScale(2.0f);
    EXPECT_DOUBLE_EQ(view->yToPixel(0.5f), 0.0) << "half the value reaches the top";
    EXPECT_FLOAT_EQ(view->pixelToY(false, 0.0), 0.0f) << "the reverse map divides the fraction: not its inverse";
}

TEST(CurveMapTest, AnAreaOneColumnWideMapsEveryPixelToTheStart)
{
    // One column leaves width - 1 = 0 steps to divide by. The result must be the start, also for a
    // pixel far outside, and not infinity or NaN.
    const auto view = viewOf(CRect(0, 0, 1, 50));
    EXPECT_FLOAT_EQ(view->pixelToX(false, 0.0), 0.0f);
    EXPECT_FLOAT_EQ(view->pixelToX(true, 40.0), 0.0f);
}

// Grid ------------------------------------------------------------------------------------------------------

struct GridCase
{
    const char* reason;
    CPoint divisions;
    bool frame;
    // The total over both directions, the frame's borders included.
    std::size_t lines;
};

class CurveGridTest : public testing::TestWithParam<GridCase>
{
};

// n divisions give n - 1 lines, or n + 1 with the frame: 4 give 3 or 5. The directions add up, so
// 4 by 2 gives 3 + 1 = 4. A direction with 0 divisions adds nothing even with the frame on, which
// is why 4 by 0 with the frame stays at 5. The capped case gives as many lines as 4096 divisions
// would.
TEST_P(CurveGridTest, DivisionsDrawTheLinesBetweenThemAndTheFrameItsBorders)
{
    const GridCase& row = GetParam();
    const auto view = viewOf(CRect(0, 0, 101, 51));
    view->look.gridColor = grey;
    view->look.gridSize = row.divisions;
    view->look.drawGridFrame = row.frame;
    EXPECT_EQ(countOf(drawn(*view), Kind::line, grey), row.lines) << row.reason;
}

INSTANTIATE_TEST_SUITE_P(Grids, CurveGridTest,
                         testing::Values(GridCase{"4 divisions: 3 lines between them", CPoint(4, 0), false, 3},
                                         GridCase{"4 divisions with the frame: 5 lines", CPoint(4, 0), true, 5},
                                         GridCase{"both ways", CPoint(4, 2), false, 4},
                                         GridCase{"one division has nothing between", CPoint(1, 0), false, 0},
                                         GridCase{"one division with the frame: its two borders", CPoint(1, 0), true,
                                                  2},
                                         GridCase{"no divisions, no lines, frame or not", CPoint(0, 0), true, 0},
                                         GridCase{"a count beyond reason is capped", CPoint(1e9, 0), false, 4095}));

TEST(CurveGridTest, GridLinesSpanTheRangesOnWholePixels)
{
    const auto view = viewOf(CRect(10, 20, 111, 71));
    view->look.gridColor = grey;
    view->look.gridSize = CPoint(4, 2);
    view->look.gridLineWidth = 2.0;
    const auto records = drawn(*view);
    const auto vertical = nthOf(records, Kind::line, grey, 0);
    // The rectangle holds the line's two end points in drawing order, so its top may be larger
    // than its bottom. Across: 10 + 100 / 4 = 35. Down: the value -1 lies on row 50 of the area,
    // 70 in the frame.
    EXPECT_EQ(vertical.rect, CRect(35, 70, 35, 20)) << "a quarter across, from the bottom value up";
    EXPECT_EQ(vertical.lineWidth, 2.0);
    EXPECT_FALSE(vertical.dashed);
    // The vertical lines come first, at 35, 60 and 85, so index 3 is the first horizontal one.
    // Value 0 is row 25 of the area, 45 in the frame, and the last column is 10 + 100 = 110.
    const auto horizontal = nthOf(records, Kind::line, grey, 3);
    EXPECT_EQ(horizontal.rect, CRect(10, 45, 110, 45)) << "value 0 across the positions";
}

// Curve -----------------------------------------------------------------------------------------------------

TEST(CurveDrawingTest, EveryColumnSamplesTheCurveOnce)
{
    // No colour is set: the curve is sampled all the same. Column i of 5 asks for i / 4, so the
    // first and last columns get exactly 0 and 1.
    const auto view = viewOf(CRect(0, 0, 5, 20));
    drawn(*view);
    EXPECT_EQ(view->asked, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

    const auto narrow = viewOf(CRect(0, 0, 1, 20));
    drawn(*narrow);
    EXPECT_EQ(narrow->asked, std::vector<float>{0.0f}) << "one column shows the start, not 0 / 0";
}

TEST(CurveDrawingTest, ColumnsFillFromTheBaselineAndTheLineJoinsThePoints)
{
    // Three columns of 21 rows, sampled at 0, 0.5 and 1. These fractions are exact in a float, so
    // the curve below may compare them with ==. Its values 0, 1 and -0.5 fall on rows 10, 0 and 15
    // of the area, which are 30, 20 and 35 in the frame.
    const auto view = viewOf(CRect(10, 20, 13, 41));
    view->curve = [](float x) { return x == 0.0f ? 0.0f : (x == 0.5f ? 1.0f : -0.5f); };
    view->look.fillColor = green;
    view->look.curveColor = red;
    view->look.curveLineWidth = 2.0;
    const auto records = drawn(*view);
    // Baseline: row 10 of the area, frame row 30.
    ASSERT_EQ(countOf(records, Kind::line, green), 3u);
    EXPECT_EQ(nthOf(records, Kind::line, green, 0).rect, CRect(10, 30, 10, 30)) << "on the baseline: one pixel";
    // Columns run from the baseline toward the curve, so one above the baseline ends on a smaller
    // row than it starts on, and one below it on a larger row.
    EXPECT_EQ(nthOf(records, Kind::line, green, 1).rect, CRect(11, 30, 11, 20));
    EXPECT_EQ(nthOf(records, Kind::line, green, 2).rect, CRect(12, 30, 12, 35));
    // Fill columns stay one pixel wide whatever the curve's line width is; at 2 they would cover
    // their neighbours.
    EXPECT_EQ(nthOf(records, Kind::line, green, 1).lineWidth, 1.0);
    // Three points are joined by two lines, each starting where the one before it ended.
    ASSERT_EQ(countOf(records, Kind::line, red), 2u);
    EXPECT_EQ(nthOf(records, Kind::line, red, 0).rect, CRect(10, 30, 11, 20));
    EXPECT_EQ(nthOf(records, Kind::line, red, 1).rect, CRect(11, 20, 12, 35));
    EXPECT_EQ(nthOf(records, Kind::line, red, 1).lineWidth, 2.0);
    EXPECT_EQ(records.front().drawMode, kAliasing) << "whole-pixel curves draw pixel-exact";
}

TEST(CurveDrawingTest, AColumnOnTheBaselineIsOnePixel)
{
    // A height of 21 puts the baseline on row 20 / 2 = 10. This test looks at rendered pixels
    // because a recorded line with equal ends doesn't show how many pixels it paints.
    const auto view = viewOf(CRect(0, 0, 3, 21));
    view->look.fillColor = green;
    const juce::Image image = Platform::Gui::OffscreenImage::render(*view);
    int filled = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(1, y).getAlpha() != 0)
            ++filled;
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(image.getPixelAt(1, 10), juce::Colour(0xff00ff00)) << "on the baseline row";
}

TEST(CurveDrawingTest, AntialiasedCurvesKeepTheirPointsBetweenPixels)
{
    const auto view = viewOf(CRect(0, 0, 3, 20));
    // Value 0.3 lies at 0.7 / 2 * 19 = 6.65, between two rows. The view sits at 0, 0, so the
    // recorded row can be compared directly with what yToPixel returns.
    view->curve = [](float) { return 0.3f; };
    view->look.curveColor = red;
    view->look.drawAntialiased = true;
    const auto records = drawn(*view);
    const auto line = nthOf(records, Kind::line, red, 0);
    EXPECT_DOUBLE_EQ(line.rect.top, view->yToPixel(0.3f));
    EXPECT_EQ(line.drawMode, kAntiAliasing);
}

TEST(CurveDrawingTest, TransparentPartsAndALineOfNoWidthAreNotDrawn)
{
    const auto view = viewOf(CRect(0, 0, 10, 20));
    // The curve colour is opaque, so the width of 0 alone has to keep the line out.
    view->look.curveLineWidth = 0.0;
    view->look.curveColor = red;
    EXPECT_TRUE(drawn(*view).empty());
}

TEST(CurveDrawingTest, AxesCrossTheRangesAfterTheCurveAndExtrasComeBeforeThem)
{
    const auto view = viewOf(CRect(10, 20, 111, 71));
    view->look.curveColor = red;
    view->look.horizontalAxisColor = blue;
    view->look.horizontalAxisValue = 0.5f;
    view->look.verticalAxisColor = green;
    view->look.verticalAxisValue = 0.25f;
    view->look.axisLineWidth = 3.0;
    // The axes are read from the end of the records, since the number of curve lines before them
    // doesn't matter here. Coming last, they lie over the curve, the vertical axis over the
    // horizontal one.
    const auto records = drawn(*view);
    ASSERT_GE(records.size(), 2u);
    const auto& horizontal = records[records.size() - 2];
    const auto& vertical = records.back();
    EXPECT_EQ(horizontal.frameColor, blue);
    EXPECT_EQ(horizontal.rect, CRect(10, 33, 110, 33)) << "row of 0.5 (12.5, on a whole pixel), across";
    EXPECT_EQ(horizontal.lineWidth, 3.0);
    EXPECT_EQ(vertical.frameColor, green);
    // A quarter of 100 steps is 25, plus the view's left edge of 10 gives 35; the line runs from
    // the bottom value up, as grid lines do.
    EXPECT_EQ(vertical.rect, CRect(35, 70, 35, 20));
}

// Gradients -------------------------------------------------------------------------------------------------

// A view one column wide whose curve sits rows above the baseline.
SharedPointer<CurveView> gradientColumn(float value, const CColor& from, const CColor& to)
{
    // With a single column there is no neighbour to join, so the records hold that column's fill
    // and no curve line. A height of 9 puts the baseline on row 8 / 2 = 4.
    auto view = viewOf(CRect(0, 0, 1, 9));
    view->curve = [value](float) { return value; };
    view->look.fillWithGradient = true;
    view->look.fillColor = from;
    view->look.fillColorGradientEnd = to;
    return view;
}

// Points keep their drawing order, so index k is the pixel k steps from the start of the blend.
std::vector<CColor> pointColours(const ToolkitTest::Records& records)
{
    std::vector<CColor> colours;
    for (const auto& record : records)
        if (record.kind == Kind::point)
            colours.push_back(record.frameColor);
    return colours;
}

TEST(CurveGradientTest, AColumnBlendsFromTheBaselineToTheCurve)
{
    // Area rows 0 to 7, baseline row 4 (value 0): value 1 is 4 rows up.
    const auto view = gradientColumn(1.0f, CColor{0, 0, 0, 255}, CColor{200, 100, 40, 255});
    const auto records = drawn(*view);
    // Four rows make steps of a quarter: 200, 100 and 40 times 1/4 give 50, 25 and 10. The last
    // pixel is at 3/4, so the end colour itself does not appear.
    EXPECT_EQ(pointColours(records),
              (std::vector<CColor>{{0, 0, 0, 255}, {50, 25, 10, 255}, {100, 50, 20, 255}, {150, 75, 30, 255}}));
    std::vector<double> rows;
    // All records are taken, not just the points, so an extra line in the column would show up
    // here as well.
    for (const auto& record : records)
        rows.push_back(record.rect.top);
    EXPECT_EQ(rows, (std::vector<double>{3, 2, 1, 0})) << "from next to the baseline up to the curve's row";
}

TEST(CurveGradientTest, ACurvePointOnTheBaselineIsOnePixelOfTheFillColour)
{
    // The curve is 0 rows from the baseline, which leaves nothing to blend over; the column must
    // still show, in the start colour.
    const auto view = gradientColumn(0.0f, CColor{10, 20, 30, 255}, CColor{200, 100, 40, 255});
    EXPECT_EQ(pointColours(drawn(*view)), (std::vector<CColor>{{10, 20, 30, 255}}));
}

TEST(CurveGradientTest, ABlendPastItsEndStopsAtTheBytesLimitsInsteadOfWrappingAround)
{
    // A uniform gradient reaches its end colour half a view height (4.5 rows) away:
    // the tall column below runs past it.
    auto view = gradientColumn(-1.0f, CColor{100, 200, 0, 255}, CColor{250, 0, 255, 255});
    // The raised top makes the column longer than the view is high, while the gradient's length
    // still follows the view. Twice the way to the end colour, red would be 100 + 2 * 150 = 400,
    // which wraps to 144 in a byte.
    view->setCurveArea(0.0, -20.0, 1.0, 9.0);
    view->look.uniformGradient = true;
    const auto colours = pointColours(drawn(*view));
    ASSERT_FALSE(colours.empty());
    // Comparing neighbours finds a wrap anywhere in the column: red would suddenly fall or green
    // suddenly rise.
    for (std::size_t i = 1; i < colours.size(); ++i)
    {
        EXPECT_GE(colours[i].red, colours[i - 1].red) << "toward 250 and beyond: held at 255";
        EXPECT_LE(colours[i].green, colours[i - 1].green) << "toward 0 and beyond: held at 0";
    }
    EXPECT_EQ(colours.back().red, 255);
    EXPECT_EQ(colours.back().green, 0);
}

TEST(CurveGradientTest, RandomisationShiftsTheStartAndShortensTheStepFromTheSharedGenerator)
{
    // The generator's state is shared by the whole program, so it is set to the seed first;
    // otherwise the colours would depend on what ran before.
    Tamber::randomState.store(Tamber::randomSeed);
    const auto view = gradientColumn(1.0f, CColor{0, 0, 0, 255}, CColor{200, 200, 200, 255});
    view->look.gradientRandomization = 0.5f;
    const auto colours = pointColours(drawn(*view));

    // The same draws are repeated on a private copy of the state, which leaves the shared one as
    // the drawing left it for the last check.
    std::uint64_t state = Tamber::randomSeed;
    const auto draw = [&state] {
        state = Tamber::nextRandomState(state);
        // Maps the bipolar number from -1..1 to 0..1.
        return (Tamber::bipolarOf(Tamber::randomBitsOf(state)) + 1.0f) * 0.5f;
    };
    // The order matters: the first number moves the start, and both shorten the step. Separate
    // statements keep the draws in that order.
    const float first = draw();
    const float second = draw();
    const float start = 0.5f * first;
    // The step is a quarter, for 4 rows, times what the randomisation leaves. Draws of 0 and 0
    // give the plain blend, start 0 and step 0.25; draws of 1 and 1 give start 0.5 and step 0.
    // Start plus four steps is 1 - 0.5 * second, so the blend never passes the end colour.
    const float step = 0.25f * (1.0f - 0.5f * second - 0.5f * first);
    ASSERT_EQ(colours.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(colours[k].red, static_cast<uint8_t>(200.0f * (start + step * static_cast<float>(k)))) << k;
    EXPECT_EQ(Tamber::randomState.load(), state) << "two draws per column";
}

// The named displayer ---------------------------------------------------------------------------------------

constexpr char namedScopeText[] = "Scope";
// The displayer takes its name as the address of this pointer, because a string literal can't be a
// template argument. The text is the first part of the skin keys used below.
constexpr const char* NamedScopeName = namedScopeText;

class Scope final : public Tamber::CurveDisplayer<&NamedScopeName>
{
public:
    explicit Scope(const CRect& size) : CurveDisplayer(size) {}
    float getValue(float) override { return 0.5f; }
};

using NamedCurveTest = ToolkitTest::SkinClassTest;

TEST_F(NamedCurveTest, TheCanvasLessTheOffsetIsTheCurveArea)
{
    // The offset is taken off on all four sides. Left is 10 + 4 = 14 and right 10 + 200 - 4 = 206;
    // top is 5 + 2 = 7 and bottom 5 + 100 - 2 = 103. The width of 192 is also the number of
    // points.
    skinOf(
        "Scope.canvasSize.position = 10x5\nScope.canvasSize.size = 200x100\nScope.offset = 4x2\n"
        "Scope.minY = 0\nScope.maxY = 2\nScope.curveColor = #ff0000\nScope.gridSize = [4, 2]\n"
        "Scope.curveLineWidth.hover = 3\n");
    const SharedPointer<Scope> scope(new Scope(CRect(0, 0, 300, 200)), true);
    EXPECT_EQ(scope->getCurveLeft(), 14.0);
    EXPECT_EQ(scope->getCurveTop(), 7.0);
    EXPECT_EQ(scope->getCurveRight(), 206.0);
    EXPECT_EQ(scope->getCurveBottom(), 103.0);
    EXPECT_EQ(scope->getNumPoints(), 192);
    EXPECT_EQ(scope->getMinValue(), 0.0f);
    EXPECT_EQ(scope->getMaxValue(), 2.0f);
    const Properties* look = scope->getCurveProperties(scope->getVariant());
    EXPECT_EQ(look->curveColor, red);
    EXPECT_EQ(look->gridSize, CPoint(4, 2));
    EXPECT_EQ(look->fillColor, kTransparentCColor);
    // Only the hover key sets a width in this skin, so the plain record keeps the default of 1.
    EXPECT_EQ(look->curveLineWidth, 1.0);
    CPoint where(50, 50);
    scope->onMouseEntered(where, 0);
    // The record is fetched again because entering the view changes the variant, and each variant
    // has its own. A skin that sets one hover key must repeat the others it wants to keep under
    // the pointer.
    EXPECT_EQ(scope->getCurveProperties(scope->getVariant())->curveLineWidth, 3.0);
    EXPECT_EQ(scope->getCurveProperties(scope->getVariant())->curveColor, kTransparentCColor)
        << "the hover record does not fall back to the plain key";
}

TEST_F(NamedCurveTest, WithoutACanvasTheWholeViewIsTheArea)
{
    skinOf("Scope.curveColor = #ff0000\n");
    const SharedPointer<Scope> scope(new Scope(CRect(30, 40, 130, 90)), true);
    EXPECT_EQ(scope->getNumPoints(), 100);
    // The area is in the view's own coordinates: 90 - 40 = 50, not 90.
    EXPECT_EQ(scope->getCurveBottom(), 50.0);
    // The first drawing may read the skin to build the records. It has to come before the counter
    // is reset, or its lookups would be counted.
    drawn(*scope);
    Tamber::GuiProperties::resetLookupCount();
    const auto records = drawn(*scope);
    EXPECT_EQ(Tamber::GuiProperties::lookupCount(), 0u) << "once its records exist, drawing reads no skin";
    // A hundred points need 99 joining lines, which shows that the drawing without lookups still
    // used the skin's colour.
    EXPECT_EQ(countOf(records, Kind::line, red), 99u);
}

} // namespace
