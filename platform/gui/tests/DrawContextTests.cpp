// The draw contexts: what containers hand the backend (recorded), and how the JUCE
// backend puts lines, bitmaps and opacity on pixels.

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/JuceDrawContext.h"
#include "platform/gui/RecordingDrawContext.h"
#include "platform/gui/tests/PaintingControl.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VSTGUI;
using Platform::Gui::RecordingDrawContext;
using Kind = RecordingDrawContext::Record::Kind;

// The container's corner (20, 10) is added to the child's rectangle: (50, 0, 150, 40) becomes (70,
// 10, 170, 50). The clip then cuts the right edge from 170 to the container's 120, while the
// recorded rectangle stays uncut.
TEST(RecordingDrawContextTest, AContainerDrawsItsBackgroundThenItsChildrenClippedAndOffset)
{
    const SharedPointer<CViewContainer> container(new CViewContainer(CRect(20, 10, 120, 60)), true);
    container->setBackgroundColor(kGreyCColor);
    auto* child = new GuiTest::PaintingControl(CRect(50, 0, 150, 40), [](CDrawContext* context, const CRect& size) {
        context->setFillColor(kRedCColor);
        context->drawRect(size, kDrawFilled);
    });
    child->setAlphaValue(0.5f);
    // The container takes over the child's reference, as usual with VSTGUI's addView, so the test
    // does not release the child itself.
    container->addView(child);

    RecordingDrawContext context(CRect(0, 0, 200, 100));
    container->draw(&context);

    const auto& records = context.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, Kind::rect);
    EXPECT_EQ(records[0].rect, CRect(20, 10, 120, 60)) << "the background covers the container";
    EXPECT_EQ(records[0].fillColor, kGreyCColor);
    EXPECT_EQ(records[1].rect, CRect(70, 10, 170, 50)) << "the child's coordinates start at the container's corner";
    EXPECT_EQ(records[1].clip, CRect(70, 10, 120, 50)) << "the child is clipped to the container";
    // Half of 255 is 127.5, which rounds to 128. The background was drawn outside the child's
    // alpha and keeps its full colour above.
    EXPECT_EQ(records[1].fillColor, MakeCColor(255, 0, 0, 128)) << "the child's alpha reaches its colours";
}

// The sweep is end minus start, with 360 added when that is negative: 150 - (-150) gives 300, and
// 150 - 210 = -60 gives 300 as well. A difference of exactly 360 stays a whole turn, while a
// difference of 0 draws nothing.
TEST(RecordingDrawContextTest, ArcsKeepTheirStartAndRunCounterClockwiseToTheirEnd)
{
    struct Case
    {
        float start, end, sweep;
        const char* why;
    };
    const Case cases[] = {
        {150.0f - 300.0f * 1.0f, 150.0f, 300.0f, "a knob at 1 covers the whole scale through twelve o'clock"},
        {0.0f, 150.0f, 150.0f, "a knob at one half: from twelve to the bottom left"},
        {210.0f, 150.0f, 300.0f, "an end below the start wraps round"},
        {0.0f, 360.0f, 360.0f, "a whole turn given as such"},
    };
    for (const Case& c : cases)
    {
        RecordingDrawContext context(CRect(0, 0, 100, 100));
        context.drawArc(CRect(10, 10, 90, 90), c.start, c.end);
        ASSERT_EQ(context.records().size(), 1u) << c.why;
        // The start is kept as given: -150 is not turned into 210. Whole degrees are exact in a
        // float, so plain equality will do.
        EXPECT_EQ(context.records()[0].startAngle, c.start) << c.why;
        EXPECT_EQ(context.records()[0].sweep, c.sweep) << c.why;
    }
    RecordingDrawContext context(CRect(0, 0, 100, 100));
    context.drawArc(CRect(10, 10, 90, 90), 150.0f, 150.0f);
    EXPECT_TRUE(context.records().empty()) << "a knob at 0 draws no value arc";
}

// The two reasons are tried one at a time. The rectangle lies on the surface, but the clip does
// not meet it; the line has the full clip back, and only the opacity can stop it.
TEST(RecordingDrawContextTest, NothingReachesTheBackendOutsideTheSurfaceOrAtZeroOpacity)
{
    RecordingDrawContext context(CRect(0, 0, 100, 100));
    context.setClipRect(CRect(200, 200, 300, 300));
    context.drawRect(CRect(0, 0, 10, 10), kDrawFilled);
    // Without this the line below would be dropped by the clip, and the opacity would go untested.
    context.resetClipRect();
    context.setGlobalAlpha(0.0f);
    context.drawLine(CPoint(0, 0), CPoint(10, 10));
    EXPECT_TRUE(context.records().empty());
}

// Pixels of the JUCE backend ------------------------------------------------------------------------

class JuceDrawContextTest : public testing::Test
{
protected:
    // Members are built in the order they are declared: the image first, then the graphics that
    // draws into it, then the context on top of the graphics. Changing that order would use a
    // member before it exists.
    JuceDrawContextTest() : graphics(image), context(graphics, CRect(0, 0, 40, 20))
    {
        // The image starts out transparent. Opaque white lets a test read blended colours directly
        // and tell untouched pixels from drawn ones.
        image.clear(image.getBounds(), juce::Colours::white);
    }

    // The software type keeps the pixels in ordinary memory, so getPixelAt reads what was drawn
    // without a native surface.
    juce::Image image{juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType()};
    juce::Graphics graphics;
    Platform::Gui::JuceDrawContext context;
};

// The end point is not part of the line: from 5 to 15 the pixels 5 to 14 of row 10 are set, ten in
// all. The whole image is compared, so a stray or half-covered pixel anywhere fails the test.
TEST_F(JuceDrawContextTest, AnAliasedHorizontalLineFillsOneRowFromStartToEnd)
{
    context.setDrawMode(kAliasing);
    context.setFrameColor(kBlackCColor);
    context.drawLine(CPoint(5, 10), CPoint(15, 10));
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
        {
            const bool onLine = y == 10 && x >= 5 && x < 15;
            ASSERT_EQ(image.getPixelAt(x, y), onLine ? juce::Colour(0, 0, 0) : juce::Colour(255, 255, 255))
                << x << ", " << y;
        }
}

// The rectangle (4, 4, 14, 12) holds columns 4 to 13 and rows 4 to 11. A width of 2 drawn inward
// takes columns 4, 5, 12, 13 and rows 4, 5, 10, 11, so (12, 10) is the inner corner of the outline
// and (11, 9) the last pixel of the inside.
TEST_F(JuceDrawContextTest, AnAliasedStrokedRectangleKeepsItsOutlineInside)
{
    context.setDrawMode(kAliasing);
    context.setFrameColor(kBlackCColor);
    context.setLineWidth(2.0);
    context.drawRect(CRect(4, 4, 14, 12));
    EXPECT_EQ(image.getPixelAt(4, 4), juce::Colour(0, 0, 0));
    EXPECT_EQ(image.getPixelAt(13, 11), juce::Colour(0, 0, 0));
    EXPECT_EQ(image.getPixelAt(12, 10), juce::Colour(0, 0, 0)) << "two pixels wide";
    EXPECT_EQ(image.getPixelAt(11, 9), juce::Colour(255, 255, 255)) << "the inside stays";
    EXPECT_EQ(image.getPixelAt(14, 12), juce::Colour(255, 255, 255)) << "nothing outside";
}

TEST_F(JuceDrawContextTest, ADashedLineLeavesGaps)
{
    context.setDrawMode(kAntiAliasing);
    context.setFrameColor(kBlackCColor);
    context.setLineWidth(2.0);
    // Butt caps end each dash at its length; round or square caps would reach into the gaps and
    // darken them.
    context.setLineStyle(CLineStyle{CLineStyle::kLineCapButt, {2.0, 2.0}, 0.0});
    context.drawLine(CPoint(0, 10), CPoint(40, 10));
    int dark = 0;
    int light = 0;
    for (int x = 0; x < 40; ++x)
        (image.getPixelAt(x, 10).getBrightness() < 0.5f ? dark : light) += 1;
    // Dashes and gaps are equally long, so about 20 of the 40 pixels fall to each side. The lower
    // bound leaves room for softened edges.
    EXPECT_GT(dark, 10);
    EXPECT_GT(light, 10);
}

// The left two columns of the source are red and the right two blue. From offset 2 only the blue
// ones remain, landing on x = 10 and 11; x = 12 stays white although the target is ten pixels
// wide.
TEST_F(JuceDrawContextTest, ABitmapIsDrawnFromItsOffsetAtItsAlpha)
{
    juce::Image source(juce::Image::ARGB, 4, 4, true);
    source.clear({0, 0, 2, 4}, juce::Colours::red);
    source.clear({2, 0, 2, 4}, juce::Colours::blue);
    juce::MemoryOutputStream png;
    // CBitmap takes encoded bytes, so the picture goes through PNG, which is lossless and keeps
    // the colours exact.
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(source, png));
    const SharedPointer<CBitmap> bitmap(new CBitmap(png.getData(), png.getDataSize()), true);
    ASSERT_TRUE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 4);

    context.drawBitmap(bitmap.get(), CRect(10, 5, 20, 15), CPoint(2, 0));
    EXPECT_EQ(image.getPixelAt(10, 5), juce::Colour(0, 0, 255)) << "the part from the offset on";
    EXPECT_EQ(image.getPixelAt(12, 5), juce::Colour(255, 255, 255)) << "unscaled: no more than the bitmap holds";

    context.drawBitmap(bitmap.get(), CRect(30, 5, 34, 9), CPoint(), 0.5f);
    const juce::Colour half = image.getPixelAt(30, 5);
    EXPECT_NEAR(half.getRed(), 255, 1);
    // Red at half opacity over white leaves green at about 255 * 0.5 = 128, while red is 255 in
    // both layers. The tolerances allow for rounding in the blend.
    EXPECT_NEAR(half.getGreen(), 128, 2) << "half of the red laid over white";
}

TEST_F(JuceDrawContextTest, FilledShapesCoverTheirInsideAndLeaveTheirCorners)
{
    struct Case
    {
        std::function<void(CDrawContext&)> draw;
        juce::Point<int> inside, outside;
        const char* why;
    };
    // The points lie well away from the edges, so smoothing cannot change them. For the triangle
    // the slanted edge is x + y = 20: (4, 4) gives 8 and is inside, (16, 16) gives 32 and is
    // outside. Angles run counter-clockwise from the top, so 0 to 90 fills the upper left quarter.
    const Case cases[] = {
        {[](CDrawContext& c) { c.drawEllipse(CRect(0, 0, 20, 20), kDrawFilled); },
         {10, 10},
         {1, 1},
         "an ellipse leaves its box's corners"},
        {[](CDrawContext& c) { c.drawRoundRect(CRect(0, 0, 20, 20), 8, kDrawFilled); },
         {2, 10},
         {0, 0},
         "rounded corners"},
        {[](CDrawContext& c) {
             c.drawPolygon({CPoint(0, 0), CPoint(20, 0), CPoint(0, 20)}, kDrawFilled);
         },
         {4, 4},
         {16, 16},
         "a triangle fills one half"},
        {[](CDrawContext& c) { c.drawArc(CRect(0, 0, 20, 20), 0.0f, 90.0f, kDrawFilled); },
         {5, 5},
         {15, 5},
         "a filled arc is a pie: a quarter from twelve o'clock to nine"},
    };
    for (const Case& c : cases)
    {
        // Wipes the shape of the case before, whose black could otherwise pass for this one's
        // inside.
        image.clear(image.getBounds(), juce::Colours::white);
        context.setFillColor(kBlackCColor);
        c.draw(context);
        EXPECT_EQ(image.getPixelAt(c.inside.x, c.inside.y), juce::Colour(0, 0, 0)) << c.why;
        EXPECT_EQ(image.getPixelAt(c.outside.x, c.outside.y), juce::Colour(255, 255, 255)) << c.why;
    }
}

// The offset is added to the point: (10, 5) + (3, 4) gives (13, 9). The neighbours to the right
// and below show that the point does not spread.
TEST_F(JuceDrawContextTest, APointSetsOnePixelOnTheOffset)
{
    context.setOffset(CPoint(10, 5));
    context.drawPoint(CPoint(3, 4), kRedCColor);
    EXPECT_EQ(image.getPixelAt(13, 9), juce::Colour(255, 0, 0));
    EXPECT_EQ(image.getPixelAt(14, 9), juce::Colour(255, 255, 255));
    EXPECT_EQ(image.getPixelAt(13, 10), juce::Colour(255, 255, 255));
}

TEST(BitmapTest, BytesThatAreNoPngMakeAnEmptyBitmapThatDrawsNothing)
{
    const char notPng[] = "GIF89a not a png at all";
    const SharedPointer<CBitmap> bitmap(new CBitmap(notPng, sizeof notPng), true);
    EXPECT_FALSE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 0);
    RecordingDrawContext context(CRect(0, 0, 10, 10));
    context.drawBitmap(bitmap.get(), CRect(0, 0, 10, 10));
    EXPECT_TRUE(context.records().empty());
    // A missing file still gives an object, so the test asks isLoaded rather than comparing with
    // null.
    const SharedPointer<CBitmap> missing(CBitmap::fromFile("/no/such/file.png"), true);
    EXPECT_FALSE(missing->isLoaded());
}

} // namespace
