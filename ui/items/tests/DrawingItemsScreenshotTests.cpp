// A picture of the drawing items, rendered offscreen and written as PNG: a canvas
// scene (an aliased rectangle, an arc, a gradient and a text) and a waveform display
// showing one sine period over a grid. The checks read the pixels the scene computes.

#include "platform/gui/CFrame.h"
#include "platform/gui/OffscreenImage.h"
#include "ui/items/ZntItemScriptApi.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace VSTGUI;

class DrawingItemsScreenshotTest : public ScriptedTest::ScriptedUiTest
{
protected:
    DrawingItemsScreenshotTest() { EXPECT_TRUE(Znt::registerZntItemScriptClasses(ctx)); }
    ~DrawingItemsScreenshotTest() override
    {
        if (root != nullptr)
            frame->removeView(root, false);
        frame->forget();
    }

    CFrame* frame = new CFrame(CRect(0, 0, 220, 100), nullptr);
};

TEST_F(DrawingItemsScreenshotTest, ACanvasSceneAndASinePeriodLandOnTheirComputedPixels)
{
    skinOf(
        "scene.position = (0, 0)\nscene.size = 100x100\nscene.font = Sans 12\n"
        "sine.position = (110, 0)\nsine.size = 100x100\nsine.numWaveforms = 1\n"
        "sine.curveColor = #ffff00\nsine.gridColor = #404040\nsine.gridSize = (5, 2)\n");
    makeRoot();
    root->setViewSize(CRect(0, 0, 220, 100), false);
    frame->addView(root);
    run("var scene = new Canvas('scene', -1); window.addView(scene);"
        "var g = null;"
        "scene.draw = function() {"
        "  this.setFillColor(255, 0, 0, 255); this.setFrameColor(255, 0, 0, 255);"
        "  this.drawRect(5, 5, 10, 10);"
        "  this.setAntialiasMode(true); this.setFrameColor(0, 255, 0, 255); this.setLineWidth(2);"
        "  this.startPath(); this.addArc(30, 5, 30, 30, 0, 180, true); this.drawPath();"
        "  if (g === null) g = this.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255);"
        "  this.startPath(); this.addRect(0, 70, 100, 30); this.fillPathLinearGradient(g, 0, 0, 100, 0);"
        "  this.setTextColor(255, 255, 255, 255);"
        "  this.drawText(this.getFont('font'), 'Canvas', 0, 40, 100, 20, 1, true);"
        "};"
        "var sine = new Waveform('sine'); window.addView(sine);");
    root->build("ui", picojson::value());
    // One period across the 100 points, at half amplitude.
    run("for (var i = 0; i < 100; ++i) { sine.setSample(0, i, 0); sine.setSample(0, i, 0.5 * Math.sin(2 * Math.PI * i "
        "/ 100)); }"
        "sine.refresh();");

    const juce::Image image = Platform::Gui::OffscreenImage::render(*root);
    EXPECT_TRUE(Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("items").getChildFile("DrawingItems.png")));

    // The aliased rectangle covers exactly (5, 5)-(15, 15).
    for (int y = 3; y < 17; ++y)
        for (int x = 3; x < 17; ++x)
        {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(image.getPixelAt(x, y) == juce::Colours::red, inside) << x << ", " << y;
        }
    // The arc runs clockwise from 0° (right) to 180° (left) through the bottom of its circle.
    EXPECT_GT(image.getPixelAt(45, 34).getGreen(), 128) << "the bottom of the arc";
    EXPECT_EQ(image.getPixelAt(45, 5).getAlpha(), 0) << "nothing at the top";
    // The gradient shows its end colours at its ends.
    EXPECT_GE(image.getPixelAt(0, 85).getRed(), 245);
    EXPECT_LE(image.getPixelAt(0, 85).getBlue(), 10);
    EXPECT_GE(image.getPixelAt(99, 85).getBlue(), 245);
    EXPECT_LE(image.getPixelAt(99, 85).getRed(), 10);
    int textPixels = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            textPixels += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT(textPixels, 20) << "the text";

    // The sine's peak (0.5 at point 25) on row 99 - 0.75 × 99, rounded; its trough on row 99 - 0.25 × 99.
    const int peakRow = static_cast<int>(std::floor(99.0 - 0.75 * 99.0 + 0.5));
    const int troughRow = static_cast<int>(std::floor(99.0 - 0.25 * 99.0 + 0.5));
    EXPECT_EQ(image.getPixelAt(110 + 25, peakRow), juce::Colour(255, 255, 0));
    EXPECT_EQ(image.getPixelAt(110 + 75, troughRow), juce::Colour(255, 255, 0));
    int highest = 100;
    for (int y = 0; y < 100; ++y)
        for (int x = 110; x < 210; ++x)
            if (image.getPixelAt(x, y) == juce::Colour(255, 255, 0))
                highest = std::min(highest, y);
    EXPECT_EQ(highest, peakRow) << "nothing of the curve above its peak";
    EXPECT_EQ(image.getPixelAt(110 + 40, 10), juce::Colour(0x40, 0x40, 0x40)) << "the grid's second vertical line";
}

} // namespace
