// The mouse observer: two observers of one item, children that are no entry, a null
// item, "forget" twice, a root outside any frame, and observers that outlive their
// root or their frame.

#include "platform/gui/CFrame.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Moves the mouse over a frame and checks through the script array log which calls reach the
// MouseObserver objects. The constructor puts a root with panel p and its child c into the frame,
// and moveTo() sends the frame a move with no button held. Observers, root and frame can go in
// different orders, which is what the later tests try out. The destructor takes the root out of
// the frame, so a test that removed or replaced it has to put one back at its end.
class CustomMouseObserverTest : public ScriptedUiTest
{
protected:
    CustomMouseObserverTest()
    {
        // p covers 0 to 100 and c 10 to 30 in both directions, so (15, 15) is in both, (50, 50) in
        // p alone and (150, 150) in neither.
        skinOf("p.position = (0, 0)\np.size = (100, 100)\nc.position = (10, 10)\nc.size = (20, 20)\n");
        makeRoot();
        // The frame is declared further down, but members are initialised before the constructor's
        // body runs, so it exists here.
        frame->addView(root);
        root->setViewSize(CRect(0, 0, 200, 200));
        root->setMouseableArea(CRect(0, 0, 200, 200));
        run("var log = []; var p = new Panel('p'); window.addView(p); p.addView(new Panel('c'));");
    }
    ~CustomMouseObserverTest() override { frame->removeView(root, false); }

    void moveTo(double x, double y)
    {
        CPoint where(x, y);
        frame->onMouseMoved(where, CButtonState(0));
    }

    VSTGUI::SharedPointer<VSTGUI::CFrame> frame{new VSTGUI::CFrame(CRect(0, 0, 200, 200), nullptr), true};
};

TEST_F(CustomMouseObserverTest, TwoObserversOfOneItemBothHearItsEntryAndExitButNotItsChilds)
{
    run("function watch(name) { var o = new MouseObserver(window, p);"
        "  o.whenEnter = function() { log.push(name + ' enter'); };"
        "  o.whenLeave = function() { log.push(name + ' leave'); }; return o; }"
        "var a = watch('a'), b = watch('b');");
    // This move enters p. The next goes into its child c and back, which counts as staying inside
    // p, and the last one leaves p.
    moveTo(50, 50);
    moveTo(15, 15);
    moveTo(50, 50);
    moveTo(150, 150);
    // Both observers are called, in the order they were made, and neither replaces the other.
    EXPECT_EQ(run("log.join(', ')"), "a enter, b enter, a leave, b leave");
    run("a.forget(); b.forget();");
}

TEST_F(CustomMouseObserverTest, ANullItemNeverCallsBackAndForgetCutsTheObjectLoose)
{
    run("var o = new MouseObserver(window, null); o.whenEnter = function() { log.push('enter'); };");
    moveTo(50, 50);
    EXPECT_EQ(run("log.length"), "0");
    run("o.forget();");
    // The first forget() has cut the script object off, so the second is a script error and not a
    // double release.
    EXPECT_NE(errorOf("o.forget();"), "");
    // Unregistered: the frame calls nothing any more.
    moveTo(150, 150);
}

TEST_F(CustomMouseObserverTest, ARootOutsideAFrameIsAScriptError)
{
    // p is still a live item with its root here; only the frame is absent.
    frame->removeView(root, false);
    // The script can catch it as an error.
    EXPECT_EQ(run("var caught = ''; try { new MouseObserver(window, p); } catch (e) { caught = String(e); } caught"),
              "Error: MouseObserver: the window is not shown in a frame");
    EXPECT_NE(errorOf("new MouseObserver(p, p);"), "") << "the first argument must be a root";
    frame->addView(root);
}

TEST_F(CustomMouseObserverTest, AnObserverOutlivingItsRootNeverReachesItAndCanStillBeForgotten)
{
    run("var o = new MouseObserver(window, p); o.whenEnter = function() { log.push('enter'); };");
    frame->removeView(root, false);
    // The root goes while the script still holds the observer, so a kept pointer to the root would
    // now dangle.
    dropRoot();
    moveTo(50, 50);
    EXPECT_EQ(run("log.length"), "0") << "unregistered when the root left the frame";
    run("o.forget();");
    EXPECT_NE(errorOf("o.forget();"), "");
    // The destructor removes whatever root points to, so a new one has to stand in for the dropped
    // one.
    root = &makeRoot();
    frame->addView(root);
}

TEST_F(CustomMouseObserverTest, AnObserverForgottenAfterItsFrameWentTouchesNoFrame)
{
    auto* other = new VSTGUI::CFrame(CRect(0, 0, 200, 200), nullptr);
    frame->removeView(root, false);
    other->addView(root);
    run("var o = new MouseObserver(window, p);");
    // The frame goes; the root lives on outside any frame.
    root->remember();
    other->forget();
    // The observer was registered with a frame that no longer exists, so it must have let go of it
    // by now.
    run("o.forget();");
    frame->addView(root);
}

} // namespace
