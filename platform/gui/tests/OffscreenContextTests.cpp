// The offscreen surface: a picture drawn without a window answered as a bitmap that
// later drawing leaves alone; sizes without area make no surface.

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/COffscreenContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace VSTGUI;

// The bitmap is taken between two fills. If it shared memory with the surface, the green fill
// would turn pixel (6, 4) green in it, since that pixel lies in the red rectangle and in the green
// one.
TEST(OffscreenContextTest, ADrawnSquareComesBackAsABitmapThatLaterDrawingLeavesAlone)
{
    auto surface = COffscreenContext::create(20, 10);
    ASSERT_NE(surface, nullptr);
    CDrawContext* context = surface->getDrawContext();
    context->setDrawMode(kAliasing);
    context->setFillColor(kRedCColor);
    context->drawRect(CRect(5, 2, 10, 8), kDrawFilled);
    const SharedPointer<CBitmap> first = surface->getBitmap();
    context->setFillColor(kGreenCColor);
    context->drawRect(CRect(0, 0, 20, 10), kDrawFilled);

    ASSERT_TRUE(first->isLoaded());
    EXPECT_EQ(first->getWidth(), 20);
    EXPECT_EQ(first->getHeight(), 10);
    const juce::Image& image = first->pixels().image;
    EXPECT_EQ(image.getPixelAt(6, 4), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "untouched pixels stay transparent";
    // A second getBitmap() shows the surface as it is now: (1, 1) was clear in the first bitmap
    // and is green here.
    EXPECT_EQ(surface->getBitmap()->pixels().image.getPixelAt(1, 1), juce::Colour(0, 255, 0));
}

TEST(OffscreenContextTest, SizesWithoutAreaMakeNoSurface)
{
    // The pair {10, 0.5} has an area above zero but less than one whole pixel row, and still makes
    // no surface. NaN compares false with everything, so a check such as width <= 0 alone would
    // let it through.
    for (const auto& [width, height] : std::vector<std::pair<CCoord, CCoord>>{
             {0, 10}, {10, 0.5}, {-3, 4}, {std::numeric_limits<double>::quiet_NaN(), 4}})
        EXPECT_EQ(COffscreenContext::create(width, height), nullptr) << width << " x " << height;
}

} // namespace
