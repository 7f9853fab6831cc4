// How views, controls, containers and frames pass the pointer, the keys, sizes and
// edit gestures around, checked through views that log what reaches them.

#include "platform/gui/CControl.h"
#include "platform/gui/CDataPackage.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/IKeyboardHook.h"
#include "platform/gui/IMouseObserver.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

using Log = std::vector<std::string>;

// Builds the log entries with a position, such as "knob down 20,25". Coordinates are cut to whole
// numbers, so the expected strings stay short, but a fraction would not show up in a test.
std::string at(const char* event, const std::string& name, const CPoint& where)
{
    return name + " " + event + " " + std::to_string(static_cast<int>(where.x)) + "," +
           std::to_string(static_cast<int>(where.y));
}

// A control that logs its mouse, focus and key events and answers presses as told.
class LoggingControl : public CControl
{
public:
    // The log is kept by reference and has to outlive the control. pressAnswer decides whether the
    // control takes a press, declines it or takes it without wanting the moves and the release.
    LoggingControl(const CRect& size, std::string name, Log& log, CMouseEventResult pressAnswer = kMouseEventHandled)
        : CControl(size), name_(std::move(name)), log_(log), pressAnswer_(pressAnswer)
    {
        ++alive;
    }
    ~LoggingControl() override { --alive; }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        log_.push_back(at("down", name_, where));
        return pressAnswer_;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override
    {
        log_.push_back(at("moved", name_, where));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override
    {
        log_.push_back(at("up", name_, where));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override
    {
        log_.push_back(name_ + " entered");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override
    {
        log_.push_back(name_ + " exited");
        return kMouseEventHandled;
    }
    int32_t onKeyDown(VstKeyCode& key) override
    {
        // The character is narrowed to a single char, which is enough for the plain letters these
        // tests send.
        log_.push_back(name_ + " key " + static_cast<char>(key.character));
        return keyAnswer;
    }
    void takeFocus() override { log_.push_back(name_ + " takes focus"); }
    void looseFocus() override { log_.push_back(name_ + " loses focus"); }

    // Counts the living controls of this class across all tests. The fixtures expect 0 in
    // TearDown(), so a reference that is kept too long or never released shows up as a failure.
    static inline int alive = 0;
    // With 1 the control takes the key, and frame->onKeyDown() then answers 1 too.
    int32_t keyAnswer = 1;

private:
    std::string name_;
    Log& log_;
    CMouseEventResult pressAnswer_;
};

// A container that logs pointer enter and exit and the messages of its children.
class LoggingContainer : public CViewContainer
{
public:
    LoggingContainer(const CRect& size, std::string name, Log& log)
        : CViewContainer(size), name_(std::move(name)), log_(log)
    {
    }

    CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override
    {
        log_.push_back(name_ + " entered");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override
    {
        log_.push_back(name_ + " exited");
        return kMouseEventHandled;
    }
    // Logs first and then hands the message on to the base class, so the container still behaves
    // as an ordinary one.
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override
    {
        log_.push_back(name_ + " heard " + message);
        return CViewContainer::notify(sender, message);
    }

private:
    std::string name_;
    Log& log_;
};

// An editor that logs the frame's edit gestures.
class LoggingEditor : public VSTGUIEditorInterface
{
public:
    explicit LoggingEditor(Log& log) : log_(log) {}
    CFrame* getFrame() const override { return nullptr; }
    void beginEdit(int32_t index) override { log_.push_back("editor begins " + std::to_string(index)); }
    void endEdit(int32_t index) override { log_.push_back("editor ends " + std::to_string(index)); }
    // Logs the request before answering, so a refused size leaves an entry as well. Only the new
    // width is recorded.
    bool beforeSizeChange(const CRect& newSize, const CRect&) override
    {
        log_.push_back("editor asked for " + std::to_string(static_cast<int>(newSize.getWidth())));
        return allowResize;
    }
    bool allowResize = true;

private:
    Log& log_;
};

// A frame 300 x 200 holding a panel at (50, 50, 250, 150) with a knob at
// (10, 10, 60, 60) inside it, plus a button directly in the frame at (0, 0, 40, 40).
class FrameEventTest : public testing::Test
{
protected:
    // The knob's rectangle is in the panel's coordinates, so in the frame it covers (60, 60) to
    // (110, 110). Its tag 7 is the number the editor is given for its edits. Each addView() hands
    // the view over, and the pointers kept here are for looking only.
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 300, 200), &editor);
        panel = new LoggingContainer(CRect(50, 50, 250, 150), "panel", log);
        knob = new LoggingControl(CRect(10, 10, 60, 60), "knob", log);
        knob->setTag(7);
        panel->addView(knob);
        button = new LoggingControl(CRect(0, 0, 40, 40), "button", log);
        frame->addView(panel);
        frame->addView(button);
    }

    // Releases the frame while log and editor still exist, since the views and the frame refer to
    // them. Then it checks that no logging control was left behind.
    void TearDown() override
    {
        frame->forget();
        EXPECT_EQ(LoggingControl::alive, 0) << "the frame released every view";
    }

    // The handlers take the point by non-const reference, so each helper passes a copy of its own.
    // Without a buttons argument this is a hover; with kLButton it is a drag.
    void move(CCoord x, CCoord y, int32_t buttons = 0)
    {
        CPoint where(x, y);
        frame->onMouseMoved(where, buttons);
    }
    void press(CCoord x, CCoord y)
    {
        CPoint where(x, y);
        frame->onMouseDown(where, kLButton);
    }
    void release(CCoord x, CCoord y)
    {
        CPoint where(x, y);
        frame->onMouseUp(where, kLButton);
    }

    // Declared before editor, which takes a reference to it on construction and must be destroyed
    // first.
    Log log;
    LoggingEditor editor{log};
    CFrame* frame = nullptr;
    LoggingContainer* panel = nullptr;
    LoggingControl* knob = nullptr;
    LoggingControl* button = nullptr;
};

TEST_F(FrameEventTest, APressGoesToTheViewUnderItInItsParentsCoordinatesAndIsTracked)
{
    // The panel's origin (50, 50) is subtracted: (70, 75) arrives as 20,25 and the release at
    // (300, 300) as 250,250. The press alone enters no view; the first move does, before it is
    // delivered. The exits come after the release, once the pointer is over neither view.
    press(70, 75);
    move(80, 90, kLButton);
    release(300, 300);
    EXPECT_EQ(log, Log({"knob down 20,25", "panel entered", "knob entered", "knob moved 30,40", "knob up 250,250",
                        "knob exited", "panel exited"}))
        << "moves and the release follow the press even outside the view";
}

TEST_F(FrameEventTest, AControlAnsweringThreeToAPressGetsNoMoveOrUp)
{
    auto* once =
        new LoggingControl(CRect(100, 150, 140, 190), "once", log, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame->addView(once);
    press(110, 160);
    // Drops the press itself. Entered and exited messages may still come, so the loops look only
    // for a move or an up instead of comparing the whole log.
    log.clear();
    move(120, 170, kLButton);
    release(120, 170);
    for (const std::string& entry : log)
        EXPECT_EQ(entry.find("once moved"), std::string::npos) << entry;
    for (const std::string& entry : log)
        EXPECT_EQ(entry.find("once up"), std::string::npos) << entry;
}

TEST_F(FrameEventTest, ADeclinedPressFallsToTheViewBeneath)
{
    // Same rectangle as the button but added later, so it lies on top and is asked first.
    auto* overlay = new LoggingControl(CRect(0, 0, 40, 40), "overlay", log, kMouseEventNotHandled);
    frame->addView(overlay);
    press(5, 5);
    release(5, 5);
    EXPECT_EQ(log, Log({"overlay down 5,5", "button down 5,5", "button up 5,5", "overlay entered"}))
        << "the button below takes the press; the overlay, topmost under the pointer, is the view entered";
}

TEST_F(FrameEventTest, EveryViewUnderThePointerIsEnteredAndAParentStaysEnteredOverItsChild)
{
    struct Step
    {
        CPoint where;
        Log expected;
        const char* why;
    };
    // The steps build on each other: the log is cleared before each one, but the frame keeps its
    // entered views. Without a pressed button the knob gets no move event, which is why the step
    // onto it expects the enter alone and the step within it nothing.
    const Step steps[] = {
        {{150, 120}, {"panel entered"}, "into the panel, away from the knob"},
        {{70, 70}, {"knob entered"}, "onto the knob: the panel stays entered"},
        {{75, 75}, {}, "within the knob: nothing changes"},
        {{200, 100}, {"knob exited"}, "off the knob, still in the panel"},
        {{10, 10}, {"panel exited", "button entered"}, "out of the panel onto the button"},
        {{70, 70}, {"button exited", "panel entered", "knob entered"}, "straight onto the knob: outermost first"},
        {{290, 190}, {"knob exited", "panel exited"}, "off both: deepest first"},
    };
    for (const Step& step : steps)
    {
        log.clear();
        move(step.where.x, step.where.y);
        EXPECT_EQ(log, step.expected) << step.why;
    }
}

TEST_F(FrameEventTest, LeavingTheFrameLeavesEveryEnteredView)
{
    move(70, 70);
    log.clear();
    // Moving first to (70, 70) has entered panel and knob. Leaving the frame must exit both,
    // deepest first, and empty the list of views under the pointer.
    CPoint outside(-5, -5);
    frame->onMouseExited(outside, 0);
    EXPECT_EQ(log, Log({"knob exited", "panel exited"}));
    EXPECT_TRUE(frame->getViewsUnderMouse().empty());
}

TEST_F(FrameEventTest, AViewRemovedWhilePressedOrEnteredIsForgottenByTheFrame)
{
    move(70, 70);
    press(70, 70);
    frame->setFocusView(knob);
    // At this point the knob is entered, pressed and focused. Removing it with true destroys it at
    // once, as the count below shows, so the frame must drop all three references here. The knob
    // pointer must not be used after this line.
    panel->removeView(knob, true);
    EXPECT_EQ(LoggingControl::alive, 1) << "only the button is left";
    log.clear();
    // This move and the release would have gone to the pressed knob. The pointer is still over the
    // panel, so the panel is exited only by the last move.
    move(75, 75, kLButton);
    release(75, 75);
    move(290, 190);
    EXPECT_EQ(log, Log({"panel exited"})) << "nothing reaches the removed knob";
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(FrameEventTest, AModalViewTakesEveryEventWhileSet)
{
    auto* dialog = new LoggingControl(CRect(100, 20, 200, 80), "dialog", log);
    // The dialog is handed to the frame without addView(). The test never releases it, so the zero
    // count in TearDown() also shows that the frame does.
    ASSERT_TRUE(frame->setModalView(dialog));
    auto* second = new LoggingControl(CRect(0, 0, 1, 1), "second", log);
    EXPECT_FALSE(frame->setModalView(second)) << "one modal view at a time";
    // A refused view still belongs to the caller, who has to release it.
    second->forget();
    // (5, 5) lies on the button and (70, 70) on the knob, both outside the dialog, so neither
    // leaves an entry. The dialog sits directly in the frame, so its points are not shifted.
    press(5, 5);
    move(70, 70);
    press(150, 50);
    release(150, 50);
    EXPECT_EQ(log, Log({"dialog down 150,50", "dialog up 150,50", "dialog entered"}))
        << "the button and the knob behind the dialog get nothing";
    ASSERT_TRUE(frame->setModalView(nullptr));
    EXPECT_EQ(frame->getModalView(), nullptr);
}

TEST_F(FrameEventTest, KeysGoToTheHooksFirstThenToTheFocusViewAndItsContainers)
{
    struct Hook : IKeyboardHook
    {
        // -1 lets the key go on to the views, 1 takes it.
        int32_t answer = -1;
        Log* log = nullptr;
        int32_t onKeyDown(const VstKeyCode& key, CFrame*) override
        {
            log->push_back(std::string("hook key ") + static_cast<char>(key.character));
            return answer;
        }
        int32_t onKeyUp(const VstKeyCode&, CFrame*) override { return -1; }
    } hook;
    hook.log = &log;
    frame->registerKeyboardHook(&hook);

    // Needed before the press, because the click is what gives the knob its focus.
    knob->setWantsFocus(true);
    press(70, 70);
    release(70, 70);
    EXPECT_EQ(frame->getFocusView(), knob) << "a click gives focus to a view that wants it";

    log.clear();
    VstKeyCode a{'a', 0, 0};
    EXPECT_EQ(frame->onKeyDown(a), 1);
    EXPECT_EQ(log, Log({"hook key a", "knob key a"}));

    log.clear();
    hook.answer = 1;
    // The result is the same as before, but this 1 comes from the hook and not from the knob. The
    // log tells the two apart.
    EXPECT_EQ(frame->onKeyDown(a), 1);
    EXPECT_EQ(log, Log({"hook key a"})) << "a hook that takes the key keeps it from the views";
    // The hook is a local object and ends with the test body, before TearDown() releases the
    // frame, so the frame must not keep its address.
    frame->unregisterKeyboardHook(&hook);

    log.clear();
    frame->setFocusView(button);
    // The old view loses focus before the new one takes it.
    EXPECT_EQ(log, Log({"knob loses focus", "button takes focus"}));
}

TEST_F(FrameEventTest, MouseObserversSeeEnterExitAndMayTakeAPress)
{
    struct Observer : IMouseObserver
    {
        Log* log = nullptr;
        // By default the observer only watches and the press goes on to the views.
        CMouseEventResult pressAnswer = kMouseEventNotHandled;
        void onMouseEntered(CView* view, CFrame*) override
        {
            log->push_back(std::string("observer: entered ") + view->getClassName());
        }
        void onMouseExited(CView* view, CFrame*) override
        {
            log->push_back(std::string("observer: exited ") + view->getClassName());
        }
        CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) override
        {
            log->push_back("observer: down");
            return pressAnswer;
        }
    } observer;
    observer.log = &log;
    frame->registerMouseObserver(&observer);

    move(10, 10);
    observer.pressAnswer = kMouseEventHandled;
    press(10, 10);
    frame->unregisterMouseObserver(&observer);
    move(290, 190);
    // A view hears of the pointer before the observer does. The class name is CControl because
    // LoggingControl doesn't give one of its own. The last exit has no observer entry, as the
    // observer was unregistered before that move.
    EXPECT_EQ(log, Log({"button entered", "observer: entered CControl", "observer: down", "button exited"}))
        << "a press the observer takes does not reach the button; an unregistered observer hears nothing";
}

TEST_F(FrameEventTest, ControlEditsReachTheListenerAndThroughTheFrameTheEditor)
{
    struct Listener : CControlListener
    {
        Log* log = nullptr;
        void valueChanged(CControl* control) override
        {
            log->push_back("listener value " + std::to_string(control->getValue()));
        }
        void controlBeginEdit(CControl*) override { log->push_back("listener begins"); }
        void controlEndEdit(CControl*) override { log->push_back("listener ends"); }
    } listener;
    listener.log = &log;
    knob->setListener(&listener);

    knob->beginEdit();
    EXPECT_TRUE(knob->isEditing());
    knob->setValue(0.25f);
    // setValue() alone tells nobody; this call does, which is why the log holds a single value
    // entry. std::to_string() writes six decimals, and 0.25 is exact as a float.
    knob->valueChanged();
    knob->endEdit();
    EXPECT_FALSE(knob->isEditing());
    // On both begin and end the listener hears first and the editor second, the latter by the
    // knob's tag.
    EXPECT_EQ(log,
              Log({"listener begins", "editor begins 7", "listener value 0.250000", "listener ends", "editor ends 7"}));
}

TEST_F(FrameEventTest, SetViewSizeTellsTheParentOnceAndOnlyForARealChange)
{
    // A different rectangle of the same width and height: the message also comes when a view
    // merely moves.
    knob->setViewSize(CRect(20, 20, 70, 70));
    EXPECT_EQ(log, Log({"panel heard kMsgViewSizeChanged"}));
    log.clear();
    knob->setViewSize(CRect(20, 20, 70, 70));
    EXPECT_TRUE(log.empty()) << "the same size is no change";
}

TEST_F(FrameEventTest, TheFrameAsksItsEditorBeforeChangingSize)
{
    EXPECT_TRUE(frame->setSize(400, 250));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 400, 250));
    editor.allowResize = false;
    EXPECT_FALSE(frame->setSize(500, 300));
    // The size accepted earlier stays in force. The editor was asked both times, and its answer
    // decided.
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 400, 250)) << "a refused size is not taken";
    EXPECT_EQ(log, Log({"editor asked for 400", "editor asked for 500"}));
}

TEST_F(FrameEventTest, PointsConvertBetweenNestedViewsAndTheFrame)
{
    // The conversions change the point in place. For the knob only the panel's origin is added, 20
    // + 50 and 25 + 50, not the knob's own (10, 10). For the panel its own origin does count, so
    // (10, 10) becomes (60, 60).
    CPoint inPanel(20, 25);
    knob->localToFrame(inPanel);
    EXPECT_EQ(inPanel, CPoint(70, 75)) << "a view's point is in its parent's coordinates";
    CPoint inFrame(70, 75);
    knob->frameToLocal(inFrame);
    EXPECT_EQ(inFrame, CPoint(20, 25));
    CPoint panelChild(10, 10);
    panel->localToFrame(panelChild);
    EXPECT_EQ(panelChild, CPoint(60, 60)) << "a container's point is in its children's coordinates";
}

TEST_F(FrameEventTest, IdleReachesAttachedViewsThatWantIt)
{
    struct Idler : CView
    {
        int idles = 0;
        using CView::CView;
        void onIdle() override { ++idles; }
    };
    auto* idler = new Idler(CRect(0, 0, 5, 5));
    // An extra reference, so that idles can still be read after removeView() has released the
    // panel's. The forget() at the end gives it back.
    idler->remember();
    idler->setWantsIdle(true);
    frame->idle();
    EXPECT_EQ(idler->idles, 0) << "not attached yet";
    panel->addView(idler);
    frame->idle();
    EXPECT_EQ(idler->idles, 1);
    panel->removeView(idler, true);
    frame->idle();
    EXPECT_EQ(idler->idles, 1) << "a removed view gets no idle";
    idler->forget();
}

TEST_F(FrameEventTest, TheClipboardAndTheCursorAreTheFramesOwnWhileNoWindowIsOpen)
{
    EXPECT_FALSE(frame->isOpen());
    // The frame is never opened in these tests, so the text and the cursor can be read back
    // without any window.
    frame->setClipboard("copied text");
    EXPECT_EQ(frame->getClipboard(), "copied text");
    frame->setCursor(kCursorHand);
    EXPECT_EQ(frame->getCursor(), kCursorHand);
    EXPECT_FALSE(frame->open(nullptr)) << "no window without the host's";
}

// A view that logs the drags that reach it.
class DropTarget : public CView
{
public:
    DropTarget(const CRect& size, std::string name, Log& log) : CView(size), name_(std::move(name)), log_(log) {}

    void onDragEnter(IDataPackage*, const CPoint& where) override { log_.push_back(at("drag entered", name_, where)); }
    void onDragLeave(IDataPackage*, const CPoint&) override { log_.push_back(name_ + " drag left"); }
    void onDragMove(IDataPackage*, const CPoint& where) override { log_.push_back(at("drag moved", name_, where)); }
    bool onDrop(IDataPackage* drag, const CPoint& where) override
    {
        const void* bytes = nullptr;
        IDataPackage::Type type = IDataPackage::kError;
        // The bytes come with their length, so the string is built from both and doesn't rely on a
        // terminating zero.
        const uint32_t size = drag->getData(0, bytes, type);
        log_.push_back(at("dropped", name_, where) + " " + std::string(static_cast<const char*>(bytes), size));
        return true;
    }

private:
    std::string name_;
    Log& log_;
};

TEST_F(FrameEventTest, ADragEntersMovesAndLeavesTheViewsUnderItAndDropsOnTheLastOne)
{
    // In the frame the targets cover (150, 50) to (200, 100) and (200, 50) to (250, 100), side by
    // side, so the drag can pass from one straight to the other.
    panel->addView(new DropTarget(CRect(100, 0, 150, 50), "left", log));
    panel->addView(new DropTarget(CRect(150, 0, 200, 50), "right", log));
    const SharedPointer<CDataPackage> package(new CDataPackage(), true);
    package->add(IDataPackage::kFilePath, "/samples/kick.wav");

    frame->onDragEnter(package.get(), CPoint(160, 60));
    frame->onDragMove(package.get(), CPoint(170, 70));
    // Crossing the border gives a leave and an enter, but no move for the new target in the same
    // step. The drop that follows ends the drag without a leave.
    frame->onDragMove(package.get(), CPoint(210, 70));
    EXPECT_TRUE(frame->onDrop(package.get(), CPoint(220, 80)));
    EXPECT_EQ(log, Log({"left drag entered 110,10", "left drag moved 120,20", "left drag left",
                        "right drag entered 160,20", "right dropped 170,30 /samples/kick.wav"}))
        << "points in each view's parent coordinates";
}

// Containers on their own ---------------------------------------------------------------------------

class ContainerTest : public testing::Test
{
protected:
    // There is no frame here, so each test has to release the container it made.
    void TearDown() override { EXPECT_EQ(LoggingControl::alive, 0); }
    Log log;
};

TEST_F(ContainerTest, RemovingWithoutReleaseHandsTheReferenceToTheCaller)
{
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* view = new LoggingControl(CRect(0, 0, 10, 10), "view", log);
    ASSERT_TRUE(container->addView(view));
    // The refused second add must not change who owns the view, or the counts below would be off.
    EXPECT_FALSE(container->addView(view)) << "a view sits in one place";
    ASSERT_TRUE(container->removeView(view, false));
    EXPECT_EQ(LoggingControl::alive, 1) << "kept for the caller";
    // Adding the view again gives the caller's reference back to the container, so the next
    // removal can release it.
    ASSERT_TRUE(container->addView(view));
    ASSERT_TRUE(container->removeView(view, true));
    EXPECT_EQ(LoggingControl::alive, 0) << "released";
    container->forget();
}

TEST_F(ContainerTest, TheThreeAddFormsPlaceViewsInOrder)
{
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* bottom = new LoggingControl(CRect(0, 0, 10, 10), "bottom", log);
    auto* top = new LoggingControl(CRect(0, 0, 10, 10), "top", log);
    auto* middle = new LoggingControl(CRect(0, 0, 10, 10), "middle", log);
    container->addView(bottom);
    // The rectangle is the area that reacts to the mouse and the flag turns the mouse on or off;
    // the view's size is not touched by the call. The form in the next line inserts before the
    // given view, so index 1 goes to middle.
    container->addView(top, CRect(0, 0, 5, 5), false);
    container->addView(middle, top);
    EXPECT_EQ(container->getView(0), bottom);
    EXPECT_EQ(container->getView(1), middle);
    EXPECT_EQ(container->getView(2), top);
    EXPECT_EQ(top->getMouseableArea(), CRect(0, 0, 5, 5));
    EXPECT_FALSE(top->getMouseEnabled());
    container->forget();
}

TEST_F(ContainerTest, DeepViewLookupDescendsIntoContainers)
{
    auto* outer = new CViewContainer(CRect(0, 0, 200, 200));
    auto* inner = new CViewContainer(CRect(100, 100, 200, 200));
    auto* leaf = new LoggingControl(CRect(10, 10, 20, 20), "leaf", log);
    inner->addView(leaf);
    outer->addView(inner);
    // The leaf covers (110, 110) to (120, 120) in outer's coordinates, so (115, 115) hits it. At
    // (150, 150) the deep search answers null and doesn't fall back to inner.
    EXPECT_EQ(outer->getViewAt(CPoint(115, 115)), inner) << "shallow: the child";
    EXPECT_EQ(outer->getViewAt(CPoint(115, 115), true), leaf) << "deep: the view inside";
    EXPECT_EQ(outer->getViewAt(CPoint(150, 150), true), nullptr)
        << "deep finds no view where the inner container is empty";
    EXPECT_TRUE(outer->isChild(leaf, true));
    EXPECT_FALSE(outer->isChild(leaf, false));
    outer->forget();
}

TEST_F(ContainerTest, SizeToFitFollowsTheFurthestChild)
{
    auto* container = new CViewContainer(CRect(5, 5, 10, 10));
    container->addView(new LoggingControl(CRect(0, 0, 30, 10), "wide", log));
    container->addView(new LoggingControl(CRect(0, 20, 10, 45), "tall", log));
    EXPECT_TRUE(container->sizeToFit());
    // Width and height come from different children: the right edge 30 from one and the bottom 45
    // from the other. The origin (5, 5) stays, which gives 35 and 50.
    EXPECT_EQ(container->getViewSize(), CRect(5, 5, 35, 50));
    container->forget();
}

TEST(ControlTest, ValuesAreClampedToTheRange)
{
    const SharedPointer<CControl> control(new CControl(CRect(0, 0, 10, 10)), true);
    EXPECT_EQ(control->getValue(), 0.0f) << "a fresh control holds 0";
    control->setValue(1.5f);
    EXPECT_EQ(control->getValue(), 1.0f);
    // Widens the range to -1 to 1, so -3 is held at -1, which is 0 normalised. 0.75 normalised
    // then gives -1 + 0.75 * 2 = 0.5.
    control->setMin(-1.0f);
    control->setValue(-3.0f);
    EXPECT_EQ(control->getValue(), -1.0f);
    EXPECT_EQ(control->getValueNormalized(), 0.0f);
    control->setValueNormalized(0.75f);
    EXPECT_FLOAT_EQ(control->getValue(), 0.5f);
    // The default was never set here. It matches the current value by coincidence and is a
    // separate number.
    EXPECT_EQ(control->getDefaultValue(), 0.5f);
}

TEST(ControlTest, TypeTestsAnswerForTheClassAndEveryBase)
{
    const SharedPointer<CControl> control(new CControl(CRect(0, 0, 10, 10)), true);
    // The test goes by class name and climbs to the bases. CViewContainer also derives from CView,
    // but it isn't a base of CControl, so it has to answer false.
    for (const char* name : {"CControl", "CView", "CBaseObject"})
        EXPECT_TRUE(control->isTypeOf(name)) << name;
    EXPECT_FALSE(control->isTypeOf("CViewContainer"));
}

} // namespace
