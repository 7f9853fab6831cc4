// One item of each generic class on a panel, built by a script and drawn without a
// window: kept as a PNG in the screenshot folder and checked where the items' state
// puts its pixels (button frames, the fader's fill and handle, the displayer's text).

#include "platform/gui/OffscreenImage.h"
#include "ui/items/CustomButton.h"
#include "ui/items/CustomFader.h"
#include "ui/items/CustomParameterDisplayer.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using namespace VSTGUI;

// juce colours put the alpha first while the skin text puts it last, so faderFill 0xff00a0ff is
// the same colour as #00a0ffff in the skin below. The fader, handle and displayer colours are
// written in both places and must change together. The two frame colours are painted straight into
// the strip bitmap.
const juce::Colour panelColour(0xff182028);
const juce::Colour offFrame(0xffc03030);
const juce::Colour onFrame(0xff30c030);
const juce::Colour faderFill(0xff00a0ff);
const juce::Colour handleColour(0xffe0e0e0);
const juce::Colour displayerBox(0xff000080);
const juce::Colour displayerText(0xffffff00);

class ScriptedItemsScreenshotTest : public ScriptedUiTest
{
};

// Pixels of colour (near enough for anti-aliased text) inside and outside area.
std::pair<int, int> countColour(const juce::Image& image, const CRect& area, juce::Colour colour, int margin)
{
    // The scan covers area grown by margin on each side, so colour that spills over the edge is
    // counted as outside instead of being missed.
    int inside = 0;
    int outside = 0;
    for (int y = static_cast<int>(area.top) - margin; y < static_cast<int>(area.bottom) + margin; ++y)
        for (int x = static_cast<int>(area.left) - margin; x < static_cast<int>(area.right) + margin; ++x)
        {
            const juce::Colour pixel = image.getPixelAt(x, y);
            // Red and green may differ from colour by less than 40, but blue has a fixed limit of
            // 100, so this fits colours with little blue, such as the yellow text. Yellow at 90%
            // over the navy box gives about (229, 229, 13) and counts; at 80% red falls to 204, a
            // difference of 51, and it doesn't. White text fails on its blue.
            const bool near = std::abs(pixel.getRed() - colour.getRed()) < 40 &&
                              std::abs(pixel.getGreen() - colour.getGreen()) < 40 && pixel.getBlue() < 100;
            if (!near)
                continue;
            (area.pointInside(CPoint(x + 0.5, y + 0.5)) ? inside : outside) += 1;
        }
    return {inside, outside};
}

TEST_F(ScriptedItemsScreenshotTest, OneItemOfEachClassDrawsWhereItsStatePutsIt)
{
    // Frame 0 is offFrame and frame 1 is onFrame, 20 x 20 each, which puts the centre of the
    // button at (10, 10) on pixel (20, 20).
    writeSkin("two.png", ToolkitTest::stripBytes(20, 20, {offFrame, onFrame}));
    // The kick button gives only its position and takes bitmap and frame count from btn through
    // the template key.
    skinOf(
        "window.backgroundColor = #182028ff\n"
        "btn.backgroundBitmap = two.png\nbtn.numFrames = 2\nbtn.position = (10, 10)\nbtn.hasHover = false\n"
        "kick.template = btn\nkick.position = (40, 10)\n"
        "knob.backgroundBitmap = two.png\nknob.numFrames = 2\nknob.position = (70, 10)\nknob.arcColor = #ffa000ff\n"
        "fad.position = (10, 50)\nfad.size = (104, 20)\nfad.handleSize = (4, 20)\nfad.borderColor = #000000ff\n"
        "fad.backgroundColor = #202020ff\nfad.fillColor = #00a0ffff\nfad.handleBackgroundColor = #e0e0e0ff\n"
        "fad.handleBorderColor = #e0e0e0ff\nfad.hasHover = false\n"
        "txt.position = (10, 80)\ntxt.size = (80, 20)\ntxt.backgroundColor = #303030ff\ntxt.borderColor = #808080ff\n"
        "txt.foregroundColor = #ffffffff\ntxt.text = Text\n"
        "disp.position = (100, 80)\ndisp.size = (40, 20)\ndisp.backgroundColor = #000080ff\n"
        "disp.borderColor = #000080ff\ndisp.foregroundColor = #ffff00ff\ndisp.hasHover = false\n"
        "dd.position = (150, 80)\ndd.size = (80, 20)\ndd.backgroundColor = #404040ff\ndd.foregroundColor = #ffffffff\n"
        "sp.position = (10, 110)\nsp.size = (120, 60)\nsp.backgroundColor = #284050ff\nsp.scrollerColor = #c0c0c0ff\n"
        "inner.position = (5, 5)\ninner.size = (60, 20)\ninner.backgroundColor = #a0a0a0ff\n");
    // This publishes the root as the script global "window", so it has to run before the script
    // that adds views to it.
    makeRoot();
    root->setViewSize(CRect(0, 0, 260, 180));
    // The indices match the second constructor arguments in the script: 3 feeds the displayer, 4
    // the knob, fader and drop-down, 5 the button.
    host.values[3] = 0.25f;
    host.values[4] = 0.5f;
    host.values[5] = 1.0f;
    // The order of the addView calls fixes the indices used with getView below: the fader is child
    // 3 and the displayer child 5. An item inserted before them shifts both.
    run("var b = new Button('btn', 5); window.addView(b);"
        "window.addView(new KickButton('kick', -1));"
        "window.addView(new Knob('knob', 4));"
        "window.addView(new Fader('fad', 4));"
        "window.addView(new TextBox('txt', -1));"
        "window.addView(new ParameterDisplayer('disp', 3));"
        "var d = new DropDown('dd', 4); d.addEntry('Low', 0); d.addEntry('High', 1); d.prefix = '> ';"
        "window.addView(d);"
        "var sp = new ScrollingPanel('sp'); window.addView(sp); sp.addView(new TextBox('inner', -1));"
        "sp.setContainerSize(200, 120);");
    root->build("window", picojson::value());

    const juce::Image image = Platform::Gui::OffscreenImage::render(*root);
    // The picture is written before the pixel checks, so it is there to look at when one of them
    // fails.
    ASSERT_TRUE(Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("scripted").getChildFile("generic-items.png")));

    EXPECT_EQ(image.getPixelAt(20, 20), onFrame) << "the button at value 1 shows its second frame";
    EXPECT_EQ(image.getPixelAt(50, 20), offFrame) << "the kick button at rest shows its first frame";

    auto* fader = dynamic_cast<Tamber::CustomFader*>(root->getView(3));
    ASSERT_NE(fader, nullptr);
    // The rectangles come from the fader itself, so the sample points follow its layout instead of
    // repeating the arithmetic here.
    const CRect fill = fader->getFillRect();
    const CRect handle = fader->getHandleRect();
    ASSERT_FALSE(fill.isEmpty());
    EXPECT_EQ(image.getPixelAt(static_cast<int>(fill.left) + 2, static_cast<int>(fill.getCenter().y)), faderFill);
    EXPECT_EQ(image.getPixelAt(static_cast<int>(handle.getCenter().x), static_cast<int>(handle.getCenter().y)),
              handleColour);
    // Eight pixels is twice the handle's width of 4, and at value 0.5 on a fader 104 wide the
    // point is still over the track.
    EXPECT_NE(image.getPixelAt(static_cast<int>(fill.right) + 8, static_cast<int>(fill.getCenter().y)), faderFill)
        << "no fill beyond the value";

    auto* displayer = dynamic_cast<Tamber::CustomParameterDisplayer*>(root->getView(5));
    ASSERT_NE(displayer, nullptr);
    EXPECT_EQ(displayer->getText(), "p3=0.25");
    // With margin 6 the scan runs from x 94 to 145, clear of the text box ending at 90 and the
    // drop-down starting at 150.
    const auto [inside, outside] = countColour(image, displayer->getViewSize(), displayerText, 6);
    EXPECT_GT(inside, 5) << "the engine's text is drawn";
    EXPECT_EQ(outside, 0) << "and only inside its box";
    // One pixel in from the box's corner at (100, 80). Border and background share a colour here,
    // so the border's width doesn't matter.
    EXPECT_EQ(image.getPixelAt(101, 81), displayerBox);

    // The panel starts at (10, 110) and its child 5 pixels further in, at (15, 115), so (12, 112)
    // shows the panel and (30, 125) the child.
    EXPECT_EQ(image.getPixelAt(12, 112), juce::Colour(0xff284050)) << "the scrolling panel's background";
    EXPECT_EQ(image.getPixelAt(30, 125), juce::Colour(0xffa0a0a0)) << "its child in the content";
}

} // namespace
