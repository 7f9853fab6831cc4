// Drags inside the editor: when a drag starts, which view becomes the target, the
// order of enter, move and leave, the floating label, and where a drop lands.

#include "platform/gui/CFrame.h"
#include "ui/toolkit/dragdrop/IDragable.h"
#include "ui/toolkit/dragdrop/IDropable.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

using Log = std::vector<std::string>;

// A view or container that logs its drag events and takes drops as told.
template <typename Base>
class Target : public Base, public Tamber::IDropable
{
public:
    // The two flags are independent: accepts decides whether the view can become the target of a
    // drag, takesDrop what it answers once something is dropped on it. A view can accept the drag
    // and still refuse the drop.
    Target(const std::string& name, const CRect& size, Log& log, bool accepts, bool takesDrop)
        : Base(size), name_(name), log_(log), accepts_(accepts), takesDrop_(takesDrop)
    {
    }
    bool acceptsDrop() override { return accepts_; }
    void onDragEnter(IDataPackage*, const CPoint&) override { log_.push_back("enter " + name_); }
    void onDragLeave(IDataPackage*, const CPoint&) override { log_.push_back("leave " + name_); }
    void onDragMove(IDataPackage*, const CPoint&) override { log_.push_back("move " + name_); }
    bool onDrop(IDataPackage*, const CPoint&) override
    {
        log_.push_back("drop " + name_);
        return takesDrop_;
    }

private:
    std::string name_;
    // The views share the test's one log, so it shows the order of events across them. It must
    // outlive each view.
    Log& log_;
    bool accepts_;
    bool takesDrop_;
};

// A drag source view that logs the mixin's calls.
class Source : public CView, public Tamber::IDragable
{
public:
    Source(const CRect& size, Log& log) : CView(size), log_(log) {}

    uint32_t getCount() const override { return 1; }
    uint32_t getDataSize(uint32_t) const override { return 1; }
    Type getDataType(uint32_t) const override { return kText; }
    uint32_t getData(uint32_t, const void*& buffer, Type& type) const override
    {
        // The literal lives as long as the program, so the pointer stays valid after the call.
        buffer = "x";
        type = kText;
        return 1;
    }
    void onDragStart(const CPoint&, const CButtonState&) override { log_.push_back("start"); }
    void onDragEnd(const CPoint&, const CButtonState&) override { log_.push_back("end"); }
    void onMouseReleased() override { log_.push_back("released"); }
    bool getDragInfo(CRect& rect, std::string& text) override
    {
        // Only the size shows up in the label test: there the label is 40 by 12 with its corner at
        // the pointer.
        rect = CRect(0, 0, 40, 12);
        text = "Label";
        return true;
    }
    CView* getView() override { return this; }
    bool usesKeyboardHook() override { return true; }

    using IDragable::onMouseDown;
    using IDragable::onMouseMoved;
    using IDragable::onMouseUp;

private:
    Log& log_;
};

class DragDropTest : public ToolkitTest::SkinTest
{
protected:
    DragDropTest() : frame(new CFrame(CRect(0, 0, 400, 300), nullptr))
    {
        useSkin();
        source = new Source(CRect(0, 0, 50, 50), log);
        // The source is not forgotten by the fixture itself: the views added to the frame are left
        // to it.
        frame->addView(source);
    }
    // The frame goes in the destructor's body, before the members are destroyed, so the log still
    // exists while the views end.
    ~DragDropTest() override { frame->forget(); }

    // The helpers call the mixin directly and pass by the frame's own mouse handling. The source
    // sits at 0, 0, so its coordinates and the frame's are the same.
    void press(CPoint where) { source->IDragable::onMouseDown(where, CButtonState(kLButton)); }
    void move(CPoint where) { source->IDragable::onMouseMoved(where, CButtonState(kLButton)); }
    void release(CPoint where) { source->IDragable::onMouseUp(where, CButtonState(kLButton)); }

    CFrame* frame;
    Source* source;
    Log log;
};

TEST_F(DragDropTest, ADragStartsOnlyBeyondTwoPixels)
{
    const struct
    {
        // All cases start at (10, 10). Two pixels to the side is still no drag, three is: the
        // distance must be more than 2, not equal to it.
        CPoint to;
        bool starts;
    } cases[] = {{CPoint(12, 10), false}, {CPoint(11, 11), false}, {CPoint(13, 10), true}};
    for (const auto& c : cases)
    {
        log.clear();
        press(CPoint(10, 10));
        move(c.to);
        EXPECT_EQ(source->isDragging(), c.starts) << c.to.x << "," << c.to.y;
        // Releasing ends the press, so the next case starts with a source that is not dragging.
        release(c.to);
    }
}

TEST_F(DragDropTest, AMiddleButtonPressDoesNotArmTheSource)
{
    CPoint where(10, 10);
    EXPECT_EQ(source->IDragable::onMouseDown(where, CButtonState(kMButton)), kMouseEventNotHandled);
}

TEST_F(DragDropTest, ARefusingViewsAcceptingContainerBecomesTheTarget)
{
    auto* box = new Target<CViewContainer>("box", CRect(100, 100, 200, 200), log, true, false);
    // The inner view covers 110 to 150 in the frame, so the pointer at (120, 120) is over it. It
    // refuses, and the search goes up to its container without logging anything for the inner
    // view.
    box->addView(new Target<CView>("inner", CRect(10, 10, 50, 50), log, false, false));
    frame->addView(box);
    press(CPoint(10, 10));
    // The move that starts the drag tracks nothing yet; over the source nothing is entered.
    move(CPoint(20, 10));
    move(CPoint(120, 120));
    EXPECT_EQ(source->getCurrentTarget(), box);
    EXPECT_EQ(log, (Log{"start", "enter box"}));
}

TEST_F(DragDropTest, MovingFromOneTargetToAnotherLeavesTheFirstThenEntersTheSecond)
{
    frame->addView(new Target<CView>("A", CRect(100, 0, 150, 50), log, true, true));
    frame->addView(new Target<CView>("B", CRect(200, 0, 250, 50), log, true, true));
    press(CPoint(10, 10));
    move(CPoint(20, 10));
    move(CPoint(20, 11));
    move(CPoint(110, 10));
    move(CPoint(210, 10));
    move(CPoint(220, 10));
    // A move within the same target sends a move and then another enter, so a target can hear more
    // enters than leaves and must not count on pairs.
    EXPECT_EQ(log, (Log{"start", "enter A", "leave A", "enter B", "move B", "enter B"}));
    // Back over the source: the old target is left and nothing is entered.
    log.clear();
    move(CPoint(20, 20));
    EXPECT_EQ(log, (Log{"leave B"}));
    EXPECT_EQ(source->getCurrentTarget(), nullptr);
}

TEST_F(DragDropTest, ATargetItsContainerDropsDuringTheDragStillHearsTheLeave)
{
    frame->addView(new Target<CView>("A", CRect(100, 0, 150, 50), log, true, true));
    press(CPoint(10, 10));
    move(CPoint(20, 10));
    move(CPoint(110, 10));
    // The drag has to hold the target itself from here on; otherwise the leave below would go to a
    // deleted view.
    frame->removeView(source->getCurrentTarget()); // the frame's reference goes
    log.clear();
    move(CPoint(300, 200));
    EXPECT_EQ(log, (Log{"leave A"}));
    EXPECT_EQ(source->getCurrentTarget(), nullptr);
}

TEST_F(DragDropTest, ADropRefusedByAViewGoesToItsParent)
{
    auto* box = new Target<CViewContainer>("box", CRect(100, 100, 200, 200), log, true, true);
    box->addView(new Target<CView>("inner", CRect(10, 10, 50, 50), log, true, false));
    frame->addView(box);
    press(CPoint(10, 10));
    // This one move only starts the drag, so the release has to find the view under the pointer by
    // itself. The inner view refuses the drop and the container takes it, between the source's end
    // and released calls.
    move(CPoint(120, 120));
    log.clear();
    release(CPoint(120, 120));
    EXPECT_EQ(log, (Log{"end", "drop inner", "drop box", "released"}));
    EXPECT_EQ(source->getCurrentTarget(), nullptr);
}

TEST_F(DragDropTest, TheLabelFollowsThePointerSwallowsNoViewAndGoesOnRelease)
{
    press(CPoint(10, 10));
    move(CPoint(60, 70));
    CView* label = source->getDragView();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isTypeOf("DragBox"));
    EXPECT_EQ(label->getParentView(), frame);
    move(CPoint(80, 90));
    // The corner is at the pointer: 80 + 40 = 120 and 90 + 12 = 102.
    EXPECT_EQ(label->getViewSize(), CRect(80, 90, 120, 102));
    // While dragging, keys go nowhere.
    VstKeyCode key{'a', 0, 0};
    // The source asks for the keyboard hook, so the frame reports the key as handled with 1. After
    // the release the same key gives -1, unhandled.
    EXPECT_EQ(frame->onKeyDown(key), 1);
    release(CPoint(80, 90));
    EXPECT_EQ(source->getDragView(), nullptr);
    // The source is the one view left, so the label has been taken off the frame.
    EXPECT_EQ(frame->getNbViews(), 1);
    EXPECT_EQ(frame->onKeyDown(key), -1);
}

} // namespace
