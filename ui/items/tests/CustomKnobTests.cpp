// The scripted knob: drags in steps, "whenChanged" against the ends of the range,
// notification at the end of an edit only, Control-click resets, and its look.

#include "ui/items/CustomKnob.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomKnob;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;

// Turns a scripted knob with made-up mouse events and compares three things: its native value, the
// events the listener heard, and the values the script's whenChanged pushed into the array
// changed. knobOnParameter3() builds the scene and returns the native knob, while the script keeps
// the same knob as k. The static helpers then send the events straight to the knob, without a
// frame. A drag is one press, some moves and one release, and it should reach the listener as a
// single begin and end pair.
class CustomKnobTest : public ScriptedUiTest
{
protected:
    CustomKnob& knobOnParameter3(float start)
    {
        makeRootOf<DefaultsRoot>();
        // Must come before build(), after which the knob is expected to show the host's value as
        // its start.
        host.values[3] = start;
        run("var changed = []; var k = new Knob('knob', 3); window.addView(k);"
            "k.whenChanged = function(v) { changed.push(v.toFixed(3)); };");
        root->build("ui", picojson::value());
        // The knob is the only view added, so it is view 0. The reference is good only as long as
        // the root holds the knob.
        return *dynamic_cast<CustomKnob*>(root->getView(0));
    }

    static void press(CustomKnob& knob, CPoint where, int32_t buttons = VSTGUI::kLButton)
    {
        knob.onMouseDown(where, CButtonState(buttons));
    }
    static void move(CustomKnob& knob, CPoint where, int32_t buttons = VSTGUI::kLButton)
    {
        knob.onMouseMoved(where, CButtonState(buttons));
    }
    static void release(CustomKnob& knob, CPoint where) { knob.onMouseUp(where, CButtonState(VSTGUI::kLButton)); }
};

TEST_F(CustomKnobTest, FiftyPixelsUpFromAFifthGiveNineTwentiethsInOneEdit)
{
    CustomKnob& knob = knobOnParameter3(0.2f);
    // With 200 steps a pixel is worth 1 / 200 = 0.005, and the distances in these tests are worked
    // out from that.
    EXPECT_EQ(knob.getNumSteps(), 200);
    press(knob, CPoint(0, 100));
    // Up means a smaller y: 25 pixels are 0.125, so 0.2 becomes 0.325, and the next 25 give 0.45.
    move(knob, CPoint(0, 75));
    move(knob, CPoint(0, 50));
    release(knob, CPoint(0, 50));
    EXPECT_FLOAT_EQ(knob.getValue(), 0.45f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.325", "value 3 0.45", "end 3"}));
    EXPECT_EQ(run("changed.join(' ')"), "0.325 0.450");
}

TEST_F(CustomKnobTest, HeldAgainstTheEndWhenChangedRepeatsWhileTheListenerHearsNothingNew)
{
    CustomKnob& knob = knobOnParameter3(0.9f);
    press(knob, CPoint(0, 100));
    // 60 pixels up from 0.9 would be 0.9 + 0.3 = 1.2, which is held to 1. The two moves after it
    // push further without changing the value.
    move(knob, CPoint(0, 40));
    move(knob, CPoint(0, 30));
    move(knob, CPoint(0, 20));
    release(knob, CPoint(0, 20));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 1", "end 3"}));
    // The script is called for each of the three moves, though only the first changed the value;
    // the listener above heard 1 once.
    EXPECT_EQ(run("changed.join(' ')"), "1.000 1.000 1.000");
}

TEST_F(CustomKnobTest, NotifyingAtTheEndOnlyTellsBothOnceOnRelease)
{
    CustomKnob& knob = knobOnParameter3(0.2f);
    run("k.notifyOnEndEditOnly = true;");
    press(knob, CPoint(0, 100));
    // The value follows the mouse during the drag, 40 pixels making 0.2 + 0.2 = 0.4, while the
    // listener has only the begin and the script nothing.
    move(knob, CPoint(0, 80));
    move(knob, CPoint(0, 60));
    EXPECT_FLOAT_EQ(knob.getValue(), 0.4f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3"}));
    EXPECT_EQ(run("changed.length"), "0");
    release(knob, CPoint(0, 60));
    // The put-off value must come before the end, so that it still belongs to the edit.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.4", "end 3"}));
    EXPECT_EQ(run("changed.join(' ')"), "0.400");
}

TEST_F(CustomKnobTest, ControlClickResetsToTheParametersDefaultInOneEdit)
{
    CustomKnob& knob = knobOnParameter3(0.2f);
    // No release is sent: the press alone has to open the edit, set the default and close it
    // again, or the listener would be left with an open edit.
    press(knob, CPoint(0, 0), VSTGUI::kLButton | VSTGUI::kControl);
    EXPECT_FLOAT_EQ(knob.getValue(), 0.7f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.7", "end 3"}));
}

TEST_F(CustomKnobTest, WithoutChangeNotificationsOnlyTheSecondaryArcIsHeard)
{
    CustomKnob& knob = knobOnParameter3(0.2f);
    // The flag silences whenChanged only. The arc values -0.5 and 2 reach their callbacks as
    // written, without being held to 0..1.
    run("k.wantChangesNotifications = false; var arc = [];"
        "k.whenSecondaryArcStartChanged = function(v) { arc.push('start ' + v); };"
        "k.whenSecondaryArcEndChanged = function(v) { arc.push('end ' + v); };"
        "k.secondaryArcStart = -0.5; k.secondaryArcEnd = 2;");
    knob.setValueAndNotify(0.3f);
    EXPECT_EQ(run("changed.length + ' ' + arc.join(',')"), "0 start -0.5,end 2");
}

TEST_F(CustomKnobTest, AFilmStripKnobIsOneFrameHighAtItsPosition)
{
    // Four 40 x 40 pictures stacked make a strip 40 wide and 160 high.
    writeSkin("strip.png",
              ToolkitTest::stripBytes(
                  40, 40, {juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::white}));
    skinOf(
        "film.backgroundBitmap = strip.png\nfilm.numFrames = 4\nfilm.position = (5, 6)\n"
        "zero.backgroundBitmap = strip.png\nzero.numFrames = 0\n");
    makeRoot();
    run("var f = new Knob('film', -1); window.addView(f); var z = new Knob('zero', -1); window.addView(z);");
    // One frame is 160 / 4 = 40 high, so the knob reaches from (5, 6) to (45, 46) instead of
    // covering the strip.
    EXPECT_EQ(root->getView(0)->getViewSize(), VSTGUI::CRect(5, 6, 45, 46));
    // A frame count of 0 reads as one frame: the whole strip.
    EXPECT_EQ(root->getView(1)->getViewSize(), VSTGUI::CRect(0, 0, 40, 160));
}

TEST_F(CustomKnobTest, ArcWidthFromAScriptChangesEveryKnobOfTheClassUnscaled)
{
    skinOf("knob.arcLineWidth = 3\nknob.arcColor = #ff0000\n");
    makeRoot();
    run("var a = new Knob('knob', -1), b = new Knob('knob', -1); window.addView(a); window.addView(b);");
    auto& first = *dynamic_cast<CustomKnob*>(root->getView(0));
    // The skin says nothing about hover, which shows that the two members fall back differently:
    // the width does not take the default look's 3, but the colour does take its red.
    const auto* hover = first.getProperties(Tamber::VARIANT_HOVER);
    EXPECT_EQ(hover->arcLineWidth, 1) << "the width falls back to the table's default";
    EXPECT_EQ(hover->arcColor, (VSTGUI::CColor{255, 0, 0, 255})) << "the colour falls back to the default look";
    // The write goes to the look the class shares, not to the one knob, so b reads the 5 although
    // only a was touched.
    run("a.arcLineWidth = 5;");
    EXPECT_EQ(run("b.arcLineWidth"), "5");
}

} // namespace
