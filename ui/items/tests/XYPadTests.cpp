// The XY pad: a drag inside the active rectangle sets both parameters inside edit
// gestures and places the hotspot, clamped to the rectangle; flipY turns the vertical
// value; corner bitmaps fade by distance; out-of-range slots and empty rectangles are
// harmless.

#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/RecordingDrawContext.h"
#include "platform/gui/VSTGUIEditorInterface.h"
#include "ui/items/CustomXYPad.h"
#include "ui/items/ZntItemScriptApi.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using Znt::CustomXYPad;

// The editor under the frame: records the edit gestures it is asked for.
class GestureEditor : public VSTGUIEditorInterface
{
public:
    CFrame* getFrame() const override { return nullptr; }
    void beginEdit(int32_t index) override { gestures.push_back("begin " + std::to_string(index)); }
    void endEdit(int32_t index) override { gestures.push_back("end " + std::to_string(index)); }

    std::vector<std::string> gestures;
};

// An engine that keeps every value the root sets.
class KeepingListener : public CControlListener
{
public:
    explicit KeepingListener(ScriptedTest::FakeHost& engineHost) : host(engineHost) {}
    void valueChanged(CControl* control) override
    {
        // A pad built with tag -1 has no slot in host.values, and -1 cast to size_t would be a
        // huge index, so negative tags are dropped.
        if (control->getTag() >= 0)
            host.values[static_cast<std::size_t>(control->getTag())] = control->getValue();
    }

    ScriptedTest::FakeHost& host;
};

// A pad "pad" of class "xy" on parameters 1 and 2 with a 20 x 20 hotspot, in a root shown in a frame.
class XYPadTest : public ScriptedTest::ScriptedUiTest
{
protected:
    XYPadTest() { EXPECT_TRUE(Znt::registerZntItemScriptClasses(ctx)); }
    ~XYPadTest() override
    {
        // root stays null in a test that never calls pad(). The false keeps the frame from
        // releasing the root, which the fixture owns.
        if (root != nullptr)
            frame->removeView(root, false);
        frame->forget();
    }

    // Builds a fresh root and pad on every call, so one test may call it repeatedly. The extra
    // skin text comes last and overrides: xy.activeRectangle.size = 0x100 replaces the 100x100
    // given here.
    CustomXYPad& pad(const std::string& skin = "", int32_t xTag = 1, int32_t yTag = 2, const std::string& name = "xy")
    {
        skinOf(
            "xy.size = 200x200\nxy.activeRectangle.position = (10, 10)\nxy.activeRectangle.size = 100x100\n"
            "flipped.size = 200x200\nflipped.activeRectangle.position = (10, 10)\n"
            "flipped.activeRectangle.size = 100x100\nflipped.flipY = true\nspot.size = 20x20\n" +
            skin);
        // The old root leaves the frame before dropRoot() lets it go, or the frame would keep a
        // pointer to it.
        if (root != nullptr)
            frame->removeView(root, false);
        dropRoot();
        root = new OwnRoot(&keeper, &host, &timer);
        root->setScriptContext(ctx);
        root->setViewSize(CRect(0, 0, 300, 300), false);
        Platform::Script::setGlobal(ctx, "window", root);
        frame->addView(root);
        // Setting changes to an empty array also clears what an earlier pad() call reported.
        run("var changes = []; var pad = new XYPad('" + name + "', " + std::to_string(xTag) + ", " +
            std::to_string(yTag) +
            "); window.addView(pad); pad.whenChanged = function(x, y) { changes.push(x + ',' + y); };"
            "var spot = new Panel('spot'); pad.hotspot = spot;");
        root->build("ui", picojson::value());
        // Index 0 is the pad: the script adds only it to the window, while the spot is attached
        // through pad.hotspot.
        return *dynamic_cast<CustomXYPad*>(root->getView(0));
    }

    // Presses and releases at one point with no move between, so the values cannot depend on a
    // move event. The handlers take a non-const reference, hence the local copy of the point.
    static void drag(CustomXYPad& item, CPoint to)
    {
        const CButtonState left(kLButton);
        item.onMouseDown(to, left);
        item.onMouseUp(to, left);
    }
    static CRect spotRect(CustomXYPad& item) { return item.getHotspot()->asView()->getViewSize(); }

    GestureEditor editor;
    KeepingListener keeper{host};
    CFrame* frame = new CFrame(CRect(0, 0, 300, 300), &editor);
};

TEST_F(XYPadTest, ADragSetsBothValuesAndCentresTheHotspotOnThePoint)
{
    for (const bool flip : {false, true})
    {
        CustomXYPad& item = pad("", 1, 2, flip ? "flipped" : "xy");
        editor.gestures.clear();
        // X is (60 - 10) / 100 = 0.5 and Y is (35 - 10) / 100 = 0.25, or 1 - 0.25 = 0.75 flipped.
        // The 20 x 20 hotspot centred on (60, 35) spans 50..70 by 25..45 either way.
        drag(item, CPoint(60, 35));
        EXPECT_FLOAT_EQ(item.getValueX(), 0.5f) << flip;
        EXPECT_FLOAT_EQ(item.getValueY(), flip ? 0.75f : 0.25f) << flip;
        EXPECT_FLOAT_EQ(host.values[1], 0.5f);
        EXPECT_EQ(spotRect(item), CRect(50, 25, 70, 45)) << flip;
        EXPECT_EQ(run("changes.join(';')"), flip ? "0.5,0.75" : "0.5,0.25");
        EXPECT_EQ(editor.gestures, (std::vector<std::string>{"begin 1", "begin 2", "end 1", "end 2"}))
            << "edit gestures open X then Y";
    }
}

TEST_F(XYPadTest, ADragOutsideTheActiveRectangleIsClampedToIt)
{
    CustomXYPad& item = pad();
    // The active rectangle runs from 10 to 110 on both axes: -50 is held at 10, giving 0, and 500
    // at 110, giving 1.
    drag(item, CPoint(-50, 500));
    EXPECT_FLOAT_EQ(item.getValueX(), 0.0f);
    EXPECT_FLOAT_EQ(item.getValueY(), 1.0f);
}

TEST_F(XYPadTest, TheRightButtonOrAPadWithoutHotspotOpensNoGesture)
{
    CustomXYPad& item = pad();
    CPoint where(60, 35);
    EXPECT_EQ(item.onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    // Without its hotspot the pad refuses even the left button; spot is the script global that
    // pad() made.
    run("pad.removeVertex(spot)");
    EXPECT_EQ(item.onMouseDown(where, CButtonState(kLButton)), kMouseEventNotHandled);
    EXPECT_TRUE(editor.gestures.empty());
    EXPECT_EQ(run("pad.hotspot"), "null");
}

TEST_F(XYPadTest, ScriptValuesMoveTheHotspotUnclampedAndLeaveTheEngineAlone)
{
    CustomXYPad& item = pad();
    run("pad.valueX = 2");
    EXPECT_FLOAT_EQ(item.getValueX(), 1.0f) << "the control keeps 0..1";
    // The unclamped 2 puts the centre at 10 + 2 × 100 = 210; half the hotspot's width of 20 comes
    // off.
    EXPECT_EQ(spotRect(item).left, 200.0) << "centre at left + 2 × width";
    EXPECT_EQ(host.values[1], 0.0f);
    // Automation moves it through the root's map.
    host.values[2] = 0.5f;
    // Tag 2 is the pad's Y: the centre goes to 10 + 0.5 × 100 = 60, so the top is at 50.
    root->setControlsValue(2, 0.5f);
    EXPECT_EQ(spotRect(item).top, 50.0);
}

TEST_F(XYPadTest, PadsWithoutParametersReportDragsButKeepTheirHotspot)
{
    CustomXYPad& item = pad("", -1, -1);
    drag(item, CPoint(60, 35));
    EXPECT_EQ(run("changes.join(';')"), "0.5,0.25");
    EXPECT_EQ(spotRect(item), CRect(0, 0, 20, 20)) << "not moved without a parameter";
}

TEST_F(XYPadTest, AnActiveRectangleWithoutWidthGivesZeroOnThatAxis)
{
    CustomXYPad& item = pad("xy.activeRectangle.size = 0x100\n");
    // With no width the clamped X share would be 0 / 0, so the pad has to answer 0 itself, while Y
    // is still 25 / 100.
    drag(item, CPoint(60, 35));
    EXPECT_EQ(item.getValueX(), 0.0f);
    EXPECT_FLOAT_EQ(item.getValueY(), 0.25f);
    EXPECT_EQ(run("changes.join(';')"), "0,0.25") << "never NaN";
}

TEST_F(XYPadTest, CornerBitmapsFadeByTheSquaredDistanceOfThePositionFromTheirCorner)
{
    writeSkin("corner.png", ToolkitTest::stripBytes(10, 10, {juce::Colours::red}));
    CustomXYPad& item = pad("xy.corner = corner.png\n");
    run("for (var i = 0; i < 4; ++i) pad.setBitmap(i, 'xy.corner');");
    const auto alphas = [&item] {
        // A fresh context per call keeps the records of one draw out of the next.
        Platform::Gui::RecordingDrawContext context(CRect(0, 0, 300, 300));
        item.drawBackgroundBitmap(&context, CRect(0, 0, 300, 300));
        std::vector<float> seen;
        for (const auto& record : context.records())
            if (record.kind == Platform::Gui::RecordingDrawContext::Record::Kind::bitmap)
                seen.push_back(record.alpha);
        return seen;
    };
    // From the centre the squared distance to each corner is 0.5² + 0.5² = 0.5, which leaves an
    // alpha of 1 - 0.5.
    run("pad.valueX = 0.5; pad.valueY = 0.5");
    EXPECT_EQ(alphas(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    // Corner 0 is at distance 0 and gets 1. Its neighbours are at 1 and get 0; the opposite corner
    // is at 2, where the alpha stops at 0 instead of reaching -1.
    run("pad.valueX = 0; pad.valueY = 0");
    EXPECT_EQ(alphas(), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f})) << "only corner 0 shows";
}

TEST_F(XYPadTest, CornerBitmapsOutsideTheFourSlotsAreIgnored)
{
    CustomXYPad& item = pad("xy.corner = none\n");
    // Covers an index above 3, one below 0, and a valid slot with a key the skin does not define.
    run("pad.setBitmap(7, 'xy.corner'); pad.setBitmap(-1, 'xy.corner'); pad.setBitmap(0, 'xy.missing')");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(item.getCornerBitmap(i), nullptr);
    EXPECT_NE(errorOf("pad.setBitmap('a', 'b')").find("expected int32_t"), std::string::npos);
}

} // namespace
