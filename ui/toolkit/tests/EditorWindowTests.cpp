// The engine's editor opened inside a window of the test, on a virtual X display: its
// size before the first open and after every close, size changes applied at the idle,
// restored sizes, modal views taken down before the frame goes, and the wait cursor
// while the instrument moves its state.

#include "platform/gui/IPlatformFrame.h"
#include "ui/toolkit/tests/EditorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using Tamber::VstEditor;

// The host's window the editor opens in.
class HostWindow
{
public:
    HostWindow()
    {
        // The peer that handle() asks for exists only once the component is on the desktop.
        component_.setBounds(0, 0, 100, 100);
        component_.addToDesktop(0);
        component_.setVisible(true);
    }

    void* handle() const { return component_.getPeer()->getNativeHandle(); }

private:
    juce::Component component_;
};

class EditorWindowTest : public ToolkitTest::EditorTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, then with
        // an empty window pointer.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        window = std::make_unique<HostWindow>();
    }

    void TearDown() override
    {
        // The effect closes first, so the editor's window is gone before the parent window it was
        // opened in.
        closeEffect();
        window.reset();
    }

    // The host hands its native window over as the pointer argument, and an answer of 1 means the
    // editor opened.
    bool openEditor() { return VstTest::dispatch(effect, effEditOpen, 0, 0, window->handle()) == 1; }
    void closeEditor() { VstTest::dispatch(effect, effEditClose); }
    VstEditor::VstEditorFrame* frameOf(VstEditor& editor) const
    {
        // Gives null while the editor is closed, because the editor then has no frame.
        return dynamic_cast<VstEditor::VstEditorFrame*>(editor.getFrame());
    }

    std::unique_ptr<HostWindow> window;
};

TEST_F(EditorWindowTest, TheDescribedSizeTimesTheScaleHoldsBeforeTheFirstOpenAndAfterEachClose)
{
    VstEditor* editor = openWithEditor(1.5f);
    EXPECT_EQ(hostRect(), CRect(0, 0, 1200, 900));
    // The second round shows that a size set in one session does not carry over to the next
    // opening.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(openEditor());
        ASSERT_NE(frameOf(*editor), nullptr);
        EXPECT_EQ(frameOf(*editor)->getViewSize(), CRect(0, 0, 1200, 900));
        // Opening alone lifts the mark; the effect was not switched on in this test.
        EXPECT_FALSE(editor->isSuspended());
        ASSERT_NE(editor->getLayoutStrategy(), nullptr);

        frameOf(*editor)->setViewSize(CRect(0, 0, 1000, 700));
        // The new size is only pending until this call, which is made by hand in place of the
        // host's idle.
        editor->idle();
        EXPECT_EQ(hostRect(), CRect(0, 0, 1000, 700));
        closeEditor();
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_TRUE(editor->isSuspended());
        EXPECT_EQ(hostRect(), CRect(0, 0, 1200, 900)) << "back to the described size, round " << round;
    }
}

TEST_F(EditorWindowTest, ASizeBelowTheMinimumIsClampedAndTheHostAskedAtTheNextIdle)
{
    VstEditor* editor = openWithEditor();
    ASSERT_TRUE(openEditor());
    VstEditor::VstEditorFrame* frame = frameOf(*editor);
    // Both sides are too small: 100 x 100 becomes 400 x 300, but until the idle the frame keeps
    // 800 x 600 and the host hears nothing.
    frame->setViewSize(CRect(0, 0, 100, 100));
    EXPECT_EQ(host.count(audioMasterSizeWindow), 0);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 800, 600));

    editor->idle();
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 400, 300));
    EXPECT_EQ(host.count(audioMasterSizeWindow), 1);
    EXPECT_FALSE(editor->isSizeChangePending());
    // A second idle with nothing pending must not ask the host again.
    editor->idle();
    EXPECT_EQ(host.count(audioMasterSizeWindow), 1) << "one request per change";
}

TEST_F(EditorWindowTest, ARestoredWidthWithoutAHeightGivesTheMinimumHeight)
{
    VstEditor* editor = openWithEditor();
    ASSERT_TRUE(openEditor());
    picojson::value state;
    // The missing height does not fall back to the current 600: it ends at the minimum of 300,
    // while 900 is above the minimum width and is kept.
    picojson::parse(state, R"({"editorWidth":900})");
    editor->restoreState(state);
    editor->idle();
    EXPECT_EQ(frameOf(*editor)->getViewSize(), CRect(0, 0, 900, 300));

    picojson::value saved;
    editor->saveState(saved);
    // The saved state holds the height in effect after the clamp.
    EXPECT_EQ(saved.get<picojson::object>().at("editorHeight").get<std::int64_t>(), 300);
}

// A frame that notes when it goes, and views that note when they leave it.
std::vector<std::string> departures;

class NotingView final : public CView
{
public:
    explicit NotingView(std::string name) : CView(CRect(0, 0, 50, 50)), name_(std::move(name)) {}
    // Notes the departure and then passes the call to the base class, so the view is still taken
    // down in the normal way.
    bool removed(CView* parent) override
    {
        departures.push_back(name_ + " removed");
        return CView::removed(parent);
    }

private:
    std::string name_;
};

class NotingFrame final : public VstEditor::VstEditorFrame
{
public:
    using VstEditorFrame::VstEditorFrame;
    // Runs when the last reference to the frame is dropped, which makes the entry mark its real
    // end.
    ~NotingFrame() override { departures.push_back("frame released"); }
};

class NotingEditor final : public VstEditor
{
public:
    using VstEditor::VstEditor;
    // The editor gets its frame from this method when it opens, so overriding it is enough to put
    // the noting frame in place.
    CFrame* createFrame(const CRect& rect, Tamber::VstPlugin* plugin) override { return new NotingFrame(rect, plugin); }
};

TEST_F(EditorWindowTest, ClosingTakesEveryModalViewDownBeforeTheFrameIsReleased)
{
    // The list is shared by the whole process and would keep entries from an earlier run of the
    // test.
    departures.clear();
    auto* editor = openWithEditor<NotingEditor>();
    ASSERT_TRUE(openEditor());
    ASSERT_TRUE(editor->getFrame()->setModalView(new NotingView("first")));
    ASSERT_TRUE(editor->getFrame()->setModalView(new NotingView("second")));
    closeEditor();
    // The top view goes first, then the one under it, and the frame last; a view noted after the
    // frame would have been removed from a frame already being destroyed.
    EXPECT_EQ(departures, (std::vector<std::string>{"second removed", "first removed", "frame released"}));
}

TEST_F(EditorWindowTest, TheWaitCursorShowsWhileTheInstrumentMovesItsState)
{
    VstEditor* editor = openWithEditor();
    Tamber::LocalEvents* events = face()->getEvents();
    bool busy = true;
    events->stateTransfer.fire(busy);
    ASSERT_TRUE(openEditor());
    // An event fired while the editor is closed is not remembered, so opening does not catch up on
    // the busy state.
    EXPECT_EQ(editor->getFrame()->getCursor(), kCursorDefault) << "nothing while it was closed";

    events->stateTransfer.fire(busy);
    // Fired on the test's own thread, the event changes the cursor at once, with no tick in
    // between.
    EXPECT_EQ(editor->getFrame()->getCursor(), kCursorWait);
    busy = false;
    events->stateTransfer.fire(busy);
    EXPECT_EQ(editor->getFrame()->getCursor(), kCursorDefault);
}

} // namespace
