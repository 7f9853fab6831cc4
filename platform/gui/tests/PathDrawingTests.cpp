// Paths, gradients, transforms, text outlines and the box blur on an offscreen surface:
// what lands on which pixel.

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/COffscreenContext.h"
#include "platform/gui/CGradient.h"
#include "platform/gui/CGraphicsPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace VSTGUI;

// Asks the surface for its bitmap on each call, so the answer reflects everything drawn up to that
// moment. The colour is returned by value and doesn't depend on the bitmap living on.
juce::Colour pixelOf(const COffscreenContext& surface, int x, int y)
{
    return surface.getBitmap()->pixels().image.getPixelAt(x, y);
}

TEST(GraphicsTransformTest, RotationAboutAPointTurnsClockwiseOnTheScreen)
{
    // (20, 10) lies 10 to the right of the centre. With y growing downwards, a clockwise quarter
    // turn takes it 10 below, to (10, 20). The comparison has a tolerance because the cosine of 90
    // degrees doesn't come out as an exact 0 in floating point.
    const CPoint turned = CGraphicsTransform::rotation(90.0, CPoint(10, 10)).apply(CPoint(20, 10));
    EXPECT_NEAR(turned.x, 10.0, 1e-9);
    EXPECT_NEAR(turned.y, 20.0, 1e-9);
    // Inner first: a scaling pushed inside a translation scales, then translates.
    const CPoint both =
        CGraphicsTransform::translation(5, 0).after(CGraphicsTransform::scaling(2, 3)).apply(CPoint(1, 1));
    // (1, 1) scales to (2, 3) and then moves to (7, 3). The other order would give (12, 3).
    EXPECT_EQ(both, CPoint(7, 3));
}

TEST(PathDrawingTest, ARotatedAliasedPixelLandsOnItsRotatedPlace)
{
    auto surface = COffscreenContext::create(30, 30);
    CDrawContext* context = surface->getDrawContext();
    context->setFillColor(kRedCColor);
    {
        // The transform holds for the lifetime of this object, so the block decides what is
        // rotated. Without the inner braces the second rectangle would be rotated as well.
        const CDrawContext::Transform rotated(*context, CGraphicsTransform::rotation(90.0, CPoint(10, 10)));
        context->drawRect(CRect(20, 10, 21, 11), kDrawFilled);
    }
    context->drawRect(CRect(0, 0, 1, 1), kDrawFilled);
    // (20, 10)-(21, 11) turns into (9, 20)-(10, 21).
    EXPECT_EQ(pixelOf(*surface, 9, 20), juce::Colours::red);
    // The place where the pixel would have landed without the rotation has to stay empty.
    EXPECT_EQ(pixelOf(*surface, 20, 10).getAlpha(), 0);
    EXPECT_EQ(pixelOf(*surface, 0, 0), juce::Colours::red) << "the popped transform no longer applies";
    EXPECT_TRUE(context->getCurrentTransform().isIdentity());
    context->popTransform(); // nothing pushed: nothing happens
    EXPECT_TRUE(context->getCurrentTransform().isIdentity());
}

// Both rectangles contain (20, 20). Even-odd counts two crossings there and leaves it out, while
// the plain fill takes the whole outer square. The second drawing goes onto the same surface, and
// the blue at (20, 20) can only come from it, as the check before it found the pixel clear.
TEST(PathDrawingTest, FilledPathsFollowTheirFillRule)
{
    auto surface = COffscreenContext::create(40, 40);
    CDrawContext* context = surface->getDrawContext();
    SharedPointer<CGraphicsPath> path(new CGraphicsPath(), true);
    path->addRect(CRect(0, 0, 40, 40));
    path->addRect(CRect(10, 10, 30, 30));
    context->setFillColor(kBlueCColor);
    context->drawGraphicsPath(*path, CDrawContext::kPathFilledEvenOdd);
    EXPECT_EQ(pixelOf(*surface, 5, 5), juce::Colours::blue);
    EXPECT_EQ(pixelOf(*surface, 20, 20).getAlpha(), 0) << "the inner square is a hole";
    context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
    EXPECT_EQ(pixelOf(*surface, 20, 20), juce::Colours::blue);
}

TEST(PathDrawingTest, ArcsStartOnThePositiveXAxisAndTravelTheChosenWay)
{
    // A quarter pie from 0° to 90° clockwise covers the lower right quarter of the circle.
    for (const bool clockwise : {true, false})
    {
        // A fresh surface for each direction, since the pie of the first pass would otherwise
        // still be there in the second.
        auto surface = COffscreenContext::create(40, 40);
        CDrawContext* context = surface->getDrawContext();
        SharedPointer<CGraphicsPath> path(new CGraphicsPath(), true);
        // Starting at the centre and closing the subpath after the arc turns the arc into a pie.
        path->beginSubpath(CPoint(20, 20));
        path->addArc(CRect(0, 0, 40, 40), 0.0, 90.0, clockwise);
        path->closeSubpath();
        context->setFillColor(kRedCColor);
        context->drawGraphicsPath(*path);
        // (28, 28) and (28, 12) are about 11 away from the centre of a circle with radius 20 and 8
        // away from both axes. They are well inside their quarters, so smoothed edges can't lower
        // their alpha below 255.
        const bool lowerRight = pixelOf(*surface, 28, 28).getAlpha() == 255;
        const bool upperRight = pixelOf(*surface, 28, 12).getAlpha() == 255;
        EXPECT_EQ(lowerRight, clockwise) << clockwise;
        // The other way round is three quarters: everything but the lower right.
        EXPECT_EQ(upperRight, !clockwise) << clockwise;
    }
}

TEST(PathDrawingTest, LinearGradientShowsItsEndColoursAtItsEnds)
{
    auto surface = COffscreenContext::create(100, 10);
    CDrawContext* context = surface->getDrawContext();
    SharedPointer<CGraphicsPath> path(new CGraphicsPath(), true);
    path->addRect(CRect(0, 0, 100, 10));
    SharedPointer<CGradient> gradient(CGradient::create(0.0, kRedCColor, 1.0, kBlueCColor), true);
    // The gradient runs along x over the full width of the path, so the colour depends on the
    // column alone and any row would do for the checks.
    context->fillLinearGradient(*path, *gradient, CPoint(0, 0), CPoint(100, 0));
    const juce::Colour left = pixelOf(*surface, 0, 5);
    const juce::Colour right = pixelOf(*surface, 99, 5);
    EXPECT_GE(left.getRed(), 250);
    EXPECT_LE(left.getBlue(), 5);
    EXPECT_GE(right.getBlue(), 250);
    EXPECT_LE(right.getRed(), 5);
    const juce::Colour middle = pixelOf(*surface, 50, 5);
    // Pixel 50 has its middle at 50.5 of 100, which leaves red at about 126. The tolerance absorbs
    // rounding in the gradient.
    EXPECT_NEAR(middle.getRed(), 127, 4);
}

TEST(PathDrawingTest, TextOutlinesFillWhereTheGlyphsAre)
{
    SharedPointer<CGraphicsPath> path(new CGraphicsPath(), true);
    const CFontDesc font("Sans", 20.0);
    ASSERT_TRUE(path->addText(font, "I"));
    auto surface = COffscreenContext::create(40, 30);
    CDrawContext* context = surface->getDrawContext();
    context->setFillColor(kRedCColor);
    context->drawGraphicsPath(*path);
    // Counts pixels that are more than half covered instead of naming positions, so the test
    // doesn't depend on where exactly the glyph sits.
    int covered = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            covered += pixelOf(*surface, x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT(covered, 10);
    // An empty text adds no outline, and addText() reports that as false.
    EXPECT_FALSE(path->addText(font, ""));
}

TEST(PathDrawingTest, ABlurredPixelSpreadsSymmetrically)
{
    auto surface = COffscreenContext::create(21, 21);
    CDrawContext* context = surface->getDrawContext();
    context->setFillColor(kWhiteCColor);
    // One opaque pixel in the middle of a 21 x 21 surface, far enough from the edges that the
    // whole blur box fits.
    context->drawRect(CRect(10, 10, 11, 11), kDrawFilled);
    ASSERT_TRUE(context->blurSurface(2));
    // Taken once after the blur, so all the checks below read the same picture.
    const juce::Image image = surface->getBitmap()->pixels().image;
    const int centre = image.getPixelAt(10, 10).getAlpha();
    EXPECT_NEAR(centre, 255 / 25, 1) << "one pixel spread over a 5 x 5 box";
    // Inside the box the weights are equal, so pixels one and two steps away match the centre. The
    // diagonal (12, 12) is the corner of the box, which a round blur would leave fainter. Three
    // steps away, at 13 and 7, nothing may arrive.
    for (int d = 1; d <= 2; ++d)
    {
        EXPECT_EQ(image.getPixelAt(10 - d, 10).getAlpha(), centre);
        EXPECT_EQ(image.getPixelAt(10 + d, 10).getAlpha(), centre);
        EXPECT_EQ(image.getPixelAt(10, 10 - d).getAlpha(), centre);
        EXPECT_EQ(image.getPixelAt(10 + d, 10 + d).getAlpha(), centre);
    }
    EXPECT_EQ(image.getPixelAt(13, 10).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(7, 10).getAlpha(), 0);
    EXPECT_FALSE(context->blurSurface(0));
}

} // namespace
