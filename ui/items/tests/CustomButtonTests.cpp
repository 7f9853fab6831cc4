// The scripted buttons: latching frames and values, radio groups, the kick button's
// two reports per click, right clicks, and strips of one frame.

#include "platform/gui/CFrame.h"
#include "ui/items/CustomButton.h"
#include "ui/items/CustomKickButton.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomButton;
using Tamber::CustomKickButton;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;

// Each test builds its buttons in script through watch(), clicks them from C++ with click(), and
// compares two records of the result: the script's log, read with takeLog(), and the listener's
// events. The log is one array shared by the buttons of a test, so it also shows the order of
// callbacks between buttons.
class CustomButtonTest : public ScriptedUiTest
{
protected:
    CustomButtonTest()
    {
        writeSkin("two.png", ToolkitTest::stripBytes(10, 10, {juce::Colours::red, juce::Colours::green}));
        writeSkin("three.png",
                  ToolkitTest::stripBytes(10, 10, {juce::Colours::red, juce::Colours::green, juce::Colours::blue}));
        // The keys before each dot are the class names that the scripts pass to new Button or new
        // KickButton. r0, r1 and r2 take the bitmap, group and size from r through template and
        // add only their own radioIndex.
        skinOf(
            "b3.backgroundBitmap = three.png\nb3.numFrames = 3\n"
            "b2.backgroundBitmap = two.png\nb2.numFrames = 2\n"
            "bare.numFrames = 0\n"
            "r.backgroundBitmap = two.png\nr.radioGroup = g\nr.radioSize = 3\n"
            "r0.template = r\nr0.radioIndex = 0\n"
            "r1.template = r\nr1.radioIndex = 1\n"
            "r2.template = r\nr2.radioIndex = 2\n");
        makeRoot();
        // watch() hooks up six callbacks and then adds the button to the window, so the order of
        // the watch() calls decides the index that item() needs. Every callback logs the name it
        // was given, which tells apart buttons of one skin class.
        run("var log = [];"
            "function watch(b, name) {"
            "  b.whenSet = function() { log.push(name + ' set'); };"
            "  b.whenUnset = function() { log.push(name + ' unset'); };"
            "  b.whenChanged = function() { log.push(name + ' changed'); };"
            "  b.whenClick = function() { log.push(name + ' click'); };"
            "  b.whenRightClick = function() { log.push(name + ' right'); };"
            "  b.whenRelease = function() { log.push(name + ' release'); };"
            "  window.addView(b); return b; }");
    }

    template <class Button>
    Button& item(int32_t index)
    {
        // The index counts the root's views in the order they were added. Button must be the
        // view's real type, because a failed cast yields null and the result is dereferenced at
        // once.
        return *dynamic_cast<Button*>(root->getView(index));
    }

    // As the frame does: the release reaches only a view that took the press and wants it.
    static void click(VSTGUI::CControl& button, int32_t buttons = VSTGUI::kLButton)
    {
        CPoint where(1, 1);
        if (button.onMouseDown(where, CButtonState(buttons)) == VSTGUI::kMouseEventHandled)
            button.onMouseUp(where, CButtonState(buttons));
    }

    std::string takeLog()
    {
        // The text is taken before the array is emptied, so each call returns just the callbacks
        // since the previous one.
        const std::string text = run("log.join(', ')");
        run("log = [];");
        return text;
    }
};

TEST_F(CustomButtonTest, AThreeFrameButtonCyclesItsValuesAndFrameTwoIsUnset)
{
    run("watch(new Button('b3', 3), 'b');");
    auto& button = item<CustomButton>(0);
    EXPECT_EQ(button.getViewSize(), VSTGUI::CRect(0, 0, 10, 10));
    // Three frames spread over the range 0 to 1 lie 0.5 apart, so clicks go 0, 0.5, 1 and back to
    // 0. Frame 1 alone reports "set"; frame 2 reports "unset" like frame 0, although its value is
    // the highest.
    const std::vector<std::pair<float, std::string>> steps{{0.5f, "b click, b set, b changed"},
                                                           {1.0f, "b click, b unset, b changed"},
                                                           {0.0f, "b click, b unset, b changed"}};
    for (const auto& [value, log] : steps)
    {
        click(button);
        EXPECT_FLOAT_EQ(button.getValue(), value);
        EXPECT_EQ(takeLog(), log);
    }
    // Each click is an edit of its own, with exactly one value between begin and end. The step
    // back to 0 is reported like the others.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "value 3 0.5", "end 3", "begin 3", "value 3 1",
                                                         "end 3", "begin 3", "value 3 0", "end 3"}));
}

TEST_F(CustomButtonTest, ARadioMemberSetsItsSliceAndClearsTheOthers)
{
    // Views learn their parents when attached: the root sits in a frame.
    VSTGUI::SharedPointer<VSTGUI::CFrame> frame{new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 100, 100), nullptr), true};
    frame->addView(root);
    // All three members carry tag 4, so they stand for one parameter, and their radioIndex tells
    // which part of its range each one covers.
    run("watch(new Button('r0', 4), 'm0'); watch(new Button('r1', 4), 'm1'); watch(new Button('r2', 4), 'm2');");
    auto& middle = item<CustomButton>(1);
    EXPECT_EQ(item<CustomButton>(0).getFrame(), 1) << "value 0 lies in the first slice";
    click(middle);
    // The member with index 1 of 3 sets 1 / (3 - 1) = 0.5. By the same rule the last member sets 1
    // and the first sets 0, as the clicks further down check.
    EXPECT_FLOAT_EQ(middle.getValue(), 0.5f);
    // The clicked member reports first, then the others in view order. m2 gets whenUnset just as
    // m0 does, though m0 was the one showing frame 1, and no member logs "changed".
    EXPECT_EQ(takeLog(), "m1 click, m1 set, m0 unset, m2 unset");
    EXPECT_EQ(item<CustomButton>(0).getFrame(), 0);
    EXPECT_EQ(item<CustomButton>(2).getFrame(), 0);
    // Clearing the other two members adds no events: the listener sees one edit for the whole
    // group.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 4", "value 4 0.5", "end 4"}));

    // A member already set stays set and tells nothing but the click.
    click(middle);
    EXPECT_EQ(middle.getFrame(), 1);
    EXPECT_EQ(takeLog(), "m1 click");

    click(item<CustomButton>(2));
    EXPECT_FLOAT_EQ(item<CustomButton>(2).getValue(), 1.0f);
    EXPECT_EQ(middle.getFrame(), 0);
    click(item<CustomButton>(0));
    EXPECT_FLOAT_EQ(item<CustomButton>(0).getValue(), 0.0f);
    EXPECT_EQ(item<CustomButton>(2).getFrame(), 0);
    // The local frame ends before the fixture does, so the root has to be taken out first. Passing
    // false removes it without giving up a reference, which leaves the root alive for the fixture.
    frame->removeView(root, false);
}

TEST_F(CustomButtonTest, AKickButtonReportsPressAndRelease)
{
    run("watch(new KickButton('b2', 5), 'k');");
    auto& kick = item<CustomKickButton>(0);
    click(kick);
    // Press and release share one edit: 1 is sent on the way down and 0 on the way up, and "end"
    // follows only after the release. This relies on click() sending the release, which it does
    // only if the press returned kMouseEventHandled.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 5", "value 5 1", "value 5 0", "end 5"}));
    // whenRelease runs before the callbacks for the value falling back to 0, while whenClick runs
    // before those for its rise to 1.
    EXPECT_EQ(takeLog(), "k click, k set, k changed, k release, k unset, k changed");
}

TEST_F(CustomButtonTest, ARightClickOnlyCallsWhenRightClick)
{
    run("watch(new Button('b2', 3), 'b'); watch(new KickButton('b2', 5), 'k');");
    click(item<CustomButton>(0), VSTGUI::kRButton);
    EXPECT_EQ(takeLog(), "b right");
    click(item<CustomKickButton>(1), VSTGUI::kRButton);
    EXPECT_EQ(item<CustomKickButton>(1).getFrame(), 0);
    CPoint where(1, 1);
    // Left and right held together are no left click for the kick button: it declines the press,
    // so it would get no release either.
    EXPECT_EQ(item<CustomKickButton>(1).onMouseDown(where, CButtonState(VSTGUI::kLButton | VSTGUI::kRButton)),
              VSTGUI::kMouseEventNotHandled);
    // This covers all three presses above, so neither a right click nor the combined press opens
    // an edit on tag 3 or 5.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(CustomButtonTest, AButtonOfOneFrameKeepsItsValueAndTellsTheListenerNothing)
{
    // numFrames 0 reads as one frame; without a bitmap the button is 1 x 1.
    run("watch(new Button('bare', 3), 'b');");
    auto& button = item<CustomButton>(0);
    EXPECT_EQ(button.getViewSize(), VSTGUI::CRect(0, 0, 1, 1));
    click(button);
    EXPECT_FLOAT_EQ(button.getValue(), 0.0f);
    // The script still gets the full sequence of a click. Frame 0 is the only frame there is, so
    // it reports "unset", and "changed" comes although the value stayed 0.
    EXPECT_EQ(takeLog(), "b click, b unset, b changed");
    // The edit is opened and closed in a pair, but no value lies between the two because there was
    // none to report.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin 3", "end 3"}));
}

} // namespace
