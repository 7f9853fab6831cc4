// A keyboard, a level meter and a level LED of a test skin painted without a window,
// kept as a PNG in the screenshot folder and checked at the pixels their layout and
// levels give: the key bitmaps in their keys' rectangles (a pressed key on its second
// frame), the meter's lit bar up to the level's row, the LED half lit.

#include "platform/gui/OffscreenImage.h"
#include "ui/items/CustomChannelVuLed.h"
#include "ui/items/CustomChannelVuMeter.h"
#include "ui/items/CustomKeyboard.h"
#include "ui/items/tests/InstrumentItemsTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace VSTGUI;
using ItemsTest::InstrumentItemsTest;

const juce::Colour whiteKey(0xfff0f0f0);
const juce::Colour blackKey(0xff101010);
const juce::Colour pressedKey(0xff00a0ff);
const juce::Colour unlit(0xff202060);
const juce::Colour lit(0xff20e020);
const juce::Colour dark(0xff000000);
const juce::Colour red(0xffff0000);

bool near(juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

class ItemsScreenshotTest : public InstrumentItemsTest
{
protected:
    ItemsScreenshotTest()
        : InstrumentItemsTest({{"white.png", ToolkitTest::stripBytes(12, 48, {whiteKey, pressedKey})},
                               {"black.png", ToolkitTest::stripBytes(8, 30, {blackKey, pressedKey})},
                               {"meter.png", ToolkitTest::stripBytes(20, 100, {unlit, lit})},
                               {"led.png", ToolkitTest::stripBytes(10, 10, {dark, red})},
                               {"main.properties",
                                "kb.firstNote = 60\nkb.numKeys = 13\nkb.position = (10, 10)\n"
                                "kb.whiteKey.backgroundBitmap = white.png\n"
                                "kb.blackKey.backgroundBitmap = black.png\n"
                                "meter.backgroundBitmap = meter.png\nmeter.position = (120, 10)\n"
                                "led.backgroundBitmap = led.png\nled.position = (150, 10)\n"}})
    {
    }
};

TEST_F(ItemsScreenshotTest, KeysMeterAndLedPaintTheirBitmapsWhereTheirLayoutAndLevelsSay)
{
    showRoot(200, 120);
    run("var kb = new Keyboard('kb'); window.addView(kb); var meter = new VuMeter('meter'); window.addView(meter);"
        "meter.provider = 'plugin.output'; var led = new VuLed('led'); window.addView(led);");
    auto* keyboard = dynamic_cast<Znt::CustomKeyboard*>(frontEnd->getView(0));
    ASSERT_NE(keyboard, nullptr);
    keyboard->setKeyState(64, true);
    std::vector<float> left(16, 0.0f);
    std::vector<float> right(16, 0.0f);
    left[4] = 0.5f;
    float* channels[] = {left.data(), right.data()};
    engine.output.process(channels, 0, 16);
    Platform::ManualTimerDriver::tickAll();

    const juce::Image picture = Platform::Gui::OffscreenImage::render(*frame);
    Platform::Gui::OffscreenImage::writePng(
        picture, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("items").getChildFile("keyboard-meter-led.png"));

    // Each key's bitmap fills its rectangle (the keyboard at (10, 10)); white keys are
    // checked below the black ones.
    for (int note = 60; note <= 72; ++note)
    {
        CRect key = keyboard->getKey(note)->getViewSize();
        key.offset(10, 10);
        const bool black = Tamber::MidiKeyboardBase::isBlackNote(note);
        const juce::Colour expected = note == 64 ? pressedKey : (black ? blackKey : whiteKey);
        const int x = static_cast<int>(key.left + key.getWidth() / 2.0);
        const int y = static_cast<int>(black ? key.top + key.getHeight() / 2.0 : key.bottom - 6.0);
        EXPECT_TRUE(near(picture.getPixelAt(x, y), expected)) << "key " << note << " at " << x << ", " << y;
    }
    // The meter (120, 10)-(140, 110) at level 0.5: lit from row 60 down, unlit above.
    EXPECT_TRUE(near(picture.getPixelAt(130, 59), unlit));
    EXPECT_TRUE(near(picture.getPixelAt(130, 60), lit));
    EXPECT_TRUE(near(picture.getPixelAt(130, 105), lit));
    EXPECT_TRUE(near(picture.getPixelAt(130, 15), unlit));
    // The LED at 0.5: its lit frame at half alpha over the dark one.
    EXPECT_TRUE(near(picture.getPixelAt(155, 15), juce::Colour(0xff800000), 10))
        << picture.getPixelAt(155, 15).toString();
}

} // namespace
