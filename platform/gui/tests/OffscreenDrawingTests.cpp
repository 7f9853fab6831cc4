// Pictures drawn without a window: a frame with a container and two controls drawn
// through the JUCE draw context into an image, checked pixel by pixel and kept as a
// PNG in the screenshot folder.

#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "platform/gui/tests/PaintingControl.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;

constexpr CColor background{200, 200, 200, 255};

// The background in JUCE's type, so that it compares directly with getPixelAt(). It is opaque, so
// a pixel that nothing was drawn over matches it exactly.
juce::Colour backgroundColour()
{
    return juce::Colour(background.red, background.green, background.blue, background.alpha);
}

// The picture of the tests: a 200 x 100 frame, a container over all of it, a control
// on the left drawing a red square and an arc, one on the right drawing a word.
class OffscreenFrameTest : public testing::Test
{
protected:
    // A 60 x 60 square centred on (60, 50). It starts at x = 30, clear of the red square that ends
    // at 20, so markedPixels(arcRect) finds pixels of the arc alone.
    static constexpr CRect arcRect{30.0, 20.0, 90.0, 80.0};
    static constexpr CRect textRect{110.0, 30.0, 200.0, 70.0};

    // Builds the picture and renders it before each test body, so the tests only read image and
    // textWidth. Both controls draw in the coordinates of the container, not their own: the right
    // one starts at x = 100 and its text at x = 110.
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
        auto* container = new CViewContainer(CRect(0, 0, 200, 100));
        container->setBackgroundColor(background);
        container->addView(new GuiTest::PaintingControl(CRect(0, 0, 100, 100), [](CDrawContext* context, const CRect&) {
            context->setDrawMode(kAliasing);
            context->setFillColor(kRedCColor);
            context->drawRect(CRect(10, 10, 20, 20), kDrawFilled);
            // The square above needs hard edges for the exact pixel checks. The arc is smoothed,
            // so its edge pixels are blends that markedPixels() counts as well.
            context->setDrawMode(kAntiAliasing);
            context->setFrameColor(kBlueCColor);
            context->setLineWidth(3.0);
            context->drawArc(arcRect, 75.0f, 150.0f, kDrawStroked);
        }));
        container->addView(
            new GuiTest::PaintingControl(CRect(100, 0, 200, 100), [this](CDrawContext* context, const CRect&) {
                const SharedPointer<CFontDesc> font(new CFontDesc("DejaVu Sans", 12.0), true);
                context->setFont(font.get());
                context->setFontColor(kBlackCColor);
                context->drawString("Vantor", textRect, kLeftText);
                // Measured with the font that was just used for drawing. This runs only when the
                // control is drawn, so textWidth stays 0 until render() below has called it.
                textWidth = context->getStringWidth("Vantor");
            }));
        frame->addView(container);

        image = Platform::Gui::OffscreenImage::render(*frame);
        // The file is named after the running test, so the tests of this fixture don't overwrite
        // each other's pictures.
        Platform::Gui::OffscreenImage::writePng(
            image,
            juce::File(VANTOR_SCREENSHOT_DIR)
                .getChildFile("gui")
                .getChildFile(juce::String(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png"));
    }

    // The views were handed over with addView(), so giving up the frame is the only release needed
    // here.
    void TearDown() override { frame->forget(); }

    // Every pixel of area that differs from the background.
    std::vector<juce::Point<int>> markedPixels(const CRect& area) const
    {
        // Right and bottom are exclusive, as in the fills: arcRect scans x from 30 to 89 and y
        // from 20 to 79. Even a faint blend counts as marked.
        std::vector<juce::Point<int>> marked;
        for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
            for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
                if (image.getPixelAt(x, y) != backgroundColour())
                    marked.emplace_back(x, y);
        return marked;
    }

    CFrame* frame = nullptr;
    juce::Image image;
    CCoord textWidth = 0.0;
};

TEST_F(OffscreenFrameTest, TheImageHasTheFramesSize)
{
    EXPECT_EQ(image.getWidth(), 200);
    EXPECT_EQ(image.getHeight(), 100);
    EXPECT_EQ(image.getPixelAt(199, 99), backgroundColour()) << "the container covers the frame";
}

TEST_F(OffscreenFrameTest, AnAliasedFillCoversExactlyItsPixels)
{
    struct Case
    {
        int x, y;
        bool red;
        const char* why;
    };
    // The square runs from 10 to 20 on both axes, so the cases sit on either side of its edges: 19
    // is the last red column and row, 20 the first in background colour.
    const Case cases[] = {
        {10, 10, true, "the top-left corner is inside"},
        {19, 19, true, "the last pixel before right and bottom is inside"},
        {20, 20, false, "right and bottom are outside"},
        {9, 10, false, "left of the rectangle"},
        {10, 20, false, "below the rectangle"},
    };
    for (const Case& c : cases)
    {
        const juce::Colour pixel = image.getPixelAt(c.x, c.y);
        EXPECT_EQ(pixel, c.red ? juce::Colour(255, 0, 0) : backgroundColour())
            << c.why << " (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(OffscreenFrameTest, AnArcFrom75To150DegreesLightsPixelsOnlyLeftOfItsCentre)
{
    const auto marked = markedPixels(arcRect);
    ASSERT_FALSE(marked.empty()) << "the arc is drawn";
    const CCoord centre = arcRect.getCenter().x;
    for (const auto& pixel : marked)
        ASSERT_LT(pixel.x, centre) << "angles grow counter-clockwise from twelve o'clock: (" << pixel.x << ", "
                                   << pixel.y << ")";
    // y grows downwards, so the largest y is the lowest point on the screen. The dereference below
    // relies on the check above that marked is not empty.
    const auto lowest = std::max_element(marked.begin(), marked.end(), [](auto a, auto b) { return a.y < b.y; });
    EXPECT_GT(lowest->y, arcRect.getCenter().y) << "150 degrees lies below the centre";
}

TEST_F(OffscreenFrameTest, TextDarkensPixelsOnlyWithinItsMeasuredWidth)
{
    // Rules out a width that was never measured, which would still be 0, before it serves as a
    // bound below.
    ASSERT_GT(textWidth, 20.0);
    // Scans the whole right control rather than textRect, so that pixels spilling out of the text
    // rectangle are found too.
    const auto marked = markedPixels(CRect(100, 0, 200, 100));
    ASSERT_FALSE(marked.empty()) << "the word is drawn";
    for (const auto& pixel : marked)
    {
        ASSERT_GE(pixel.x, static_cast<int>(textRect.left)) << "(" << pixel.x << ", " << pixel.y << ")";
        // Rounded up because the last column may be only partly covered: a width of 40.3 ends at
        // 150.3, so column 150 may be marked and 151 may not.
        ASSERT_LT(pixel.x, static_cast<int>(std::ceil(textRect.left + textWidth)))
            << "(" << pixel.x << ", " << pixel.y << ")";
        ASSERT_GE(pixel.y, static_cast<int>(textRect.top));
        ASSERT_LT(pixel.y, static_cast<int>(textRect.bottom));
    }
}

} // namespace
