// The engine's editor without a window: its size from the description and the UI
// scale, its frame (skin background, size clamped and applied at the next idle,
// modal views stacked over the obscurer, control-clicks), its state, and control
// changes reaching the host.

#include "platform/gui/CBitmap.h"
#include "ui/toolkit/panels/AbstractPanel.h"
#include "ui/toolkit/panels/ModalObscurer.h"
#include "ui/toolkit/tests/EditorFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
using Tamber::VstEditor;
using Frame = Tamber::VstEditor::VstEditorFrame;

// A view that notes the mouse presses it gets.
class PressedView final : public CView
{
public:
    // The answer decides how the frame treats the press afterwards; the default, handled, makes it
    // track the press until the release.
    explicit PressedView(const CRect& size, CMouseEventResult answer = kMouseEventHandled)
        : CView(size), answer_(answer)
    {
    }
    CMouseEventResult onMouseDown(CPoint&, const CButtonState& buttons) override
    {
        // The whole button state is kept, modifiers included, so a test can see what the frame
        // changed before delivery.
        presses.push_back(buttons);
        return answer_;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override { return kMouseEventHandled; }

    std::vector<int32_t> presses;

private:
    CMouseEventResult answer_;
};

// Adds frames that are created by hand, so that frame behaviour can be tested without a display or
// a host window.
class EditorShellTest : public ToolkitTest::EditorTest
{
protected:
    /** A frame of the editor's size that belongs to the editor, not opened. */
    Frame* frameOf(VstEditor& editor, const CRect& size)
    {
        auto* frame = dynamic_cast<Frame*>(editor.createFrame(size, face()));
        // The frame was not made by an open call, so it is tied to the editor here; size requests
        // on it then reach the editor and show in hostRect().
        frame->setEditor(&editor);
        frames.emplace_back(frame, true);
        return frame;
    }

    // Holds the frames until the test object goes, which happens before the base destructor closes
    // the effect.
    std::vector<SharedPointer<CFrame>> frames;
};

TEST_F(EditorShellTest, TheEditorHasTheDescribedSizeTimesTheUiScaleBeforeItOpens)
{
    VstEditor* editor = openWithEditor(1.5f);
    // 800 x 1.5 = 1200 and 600 x 1.5 = 900, told to the host although no frame exists yet.
    EXPECT_EQ(hostRect(), CRect(0, 0, 1200, 900));
    EXPECT_EQ(editor->getMinimumWidth(), 400) << "minimum sizes are not scaled";
    EXPECT_EQ(editor->getMinimumHeight(), 300);
    EXPECT_TRUE(editor->isSuspended());
    EXPECT_EQ(editor->getLayoutStrategy(), nullptr) << "no frame while closed";
}

TEST_F(EditorShellTest, TheSuspendMarkFollowsThePlugin)
{
    VstEditor* editor = openWithEditor();
    // effMainsChanged carries 1 to switch the effect on and 0 to switch it off; the editor's mark
    // follows without the editor being open.
    VstTest::dispatch(effect, effMainsChanged, 0, 1);
    EXPECT_FALSE(editor->isSuspended());
    VstTest::dispatch(effect, effMainsChanged, 0, 0);
    EXPECT_TRUE(editor->isSuspended());
}

TEST_F(EditorShellTest, TheFramesBackgroundIsTheSkinsFrameBackground)
{
    // Both files are written before the effect opens, and the bitmap is named only through the
    // property, so its file name is free.
    writeSkin("look.properties", "Frame.background = back.png\n");
    writeSkin("back.png", ToolkitTest::pngBytes(80, 60, juce::Colours::navy));
    VstEditor* editor = openWithEditor();
    Frame* frame = frameOf(*editor, CRect(0, 0, 80, 60));
    ASSERT_NE(frame->getBackground(), nullptr) << "the data folder's skin folder is the skin";
    EXPECT_EQ(frame->getBackground()->getWidth(), 80);
    EXPECT_TRUE(frame->isTypeOf("CFrame"));
    EXPECT_TRUE(frame->isTypeOf("_containerClass"));
}

TEST_F(EditorShellTest, AFrameSizeIsClampedToTheMinimumAndWaitsForTheIdle)
{
    VstEditor* editor = openWithEditor();
    Frame* frame = frameOf(*editor, CRect(0, 0, 800, 600));
    // Each side is clamped by itself: 200 rises to the minimum of 400, while 500 is above the
    // minimum of 300 and stays.
    frame->setViewSize(CRect(0, 0, 200, 500));
    EXPECT_EQ(hostRect(), CRect(0, 0, 400, 500)) << "the width went up to the minimum";
    EXPECT_TRUE(editor->isSizeChangePending());
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 800, 600)) << "the frame itself waits for the idle";
    // The obscurer takes the new size at once, ahead of the frame it covers.
    EXPECT_EQ(frame->getObscurer()->getViewSize(), CRect(0, 0, 400, 500));
    EXPECT_EQ(host.count(audioMasterSizeWindow), 0) << "the host is not asked at once";
}

TEST_F(EditorShellTest, AStateWithoutAFrameOnlyReachesTheListeners)
{
    VstEditor* editor = openWithEditor();
    picojson::value seen;
    // The listener reads the state as an object, which picojson refuses for a value of another
    // type, so saveState has to make it one before it fires the event.
    auto listener = face()->getEvents()->writeEditorState.subscribe(
        [&](picojson::value& state) { state.get<picojson::object>()["panel"] = picojson::value("mixer"); });
    picojson::value state;
    editor->saveState(state);
    ASSERT_TRUE(state.is<picojson::object>());
    const auto& saved = state.get<picojson::object>();
    EXPECT_EQ(saved.at("panel").get<std::string>(), "mixer");
    // With no frame to measure, the saved size is the described one at scale 1.
    EXPECT_EQ(saved.at("editorWidth").get<std::int64_t>(), 800);
    EXPECT_EQ(saved.at("editorHeight").get<std::int64_t>(), 600);

    int restored = 0;
    auto reader = face()->getEvents()->readEditorState.subscribe([&](picojson::value&) { ++restored; });
    picojson::value smaller;
    picojson::parse(smaller, R"({"editorWidth":500,"editorHeight":400})");
    editor->restoreState(smaller);
    EXPECT_EQ(restored, 1);
    // The listeners have seen the 500 x 400 state, but the size told to the host stays as it was.
    EXPECT_EQ(hostRect(), CRect(0, 0, 800, 600)) << "without a frame nothing further happens";
    // saveOwnState keeps its result inside the editor, where getEditorState reads it back; the 500
    // of the restored state has left no trace in it.
    editor->saveOwnState();
    EXPECT_EQ(editor->getEditorState().get<picojson::object>().at("editorWidth").get<std::int64_t>(), 800);
}

TEST_F(EditorShellTest, AControlChangeIsTheHostsAutomatedParameterChange)
{
    VstEditor* editor = openWithEditor();
    // The editor is the control's listener and the tag, 1, is the parameter index that the host
    // gets.
    const SharedPointer<CControl> control(new CControl(CRect(0, 0, 10, 10), editor, 1), true);
    control->setValue(0.25f);
    control->valueChanged();
    // Setting the value and announcing it give one automation together, not one each.
    ASSERT_EQ(host.automations.size(), 1u);
    EXPECT_EQ(host.automations[0].first, 1);
    EXPECT_FLOAT_EQ(host.automations[0].second, 0.25f);

    // A tag of -1 stands for no parameter, so the count has to stay at one.
    control->setTag(-1);
    control->valueChanged();
    EXPECT_EQ(host.automations.size(), 1u) << "a control of no parameter changes none";
}

// Modal views ------------------------------------------------------------------------------------------

class ModalStackTest : public EditorShellTest
{
protected:
    void SetUp() override
    {
        editor = openWithEditor();
        // The frame is 1000 wide, not the described 800, so the centred positions in these tests
        // show that the frame's own size is used.
        frame = frameOf(*editor, CRect(0, 0, 1000, 600));
    }

    VstEditor* editor = nullptr;
    Frame* frame = nullptr;
};

TEST_F(ModalStackTest, AModalPanelIsCentredOverTheObscurer)
{
    auto* panel = new Tamber::AbstractPanel(CRect(0, 0, 300, 201));
    ASSERT_TRUE(frame->setModalView(panel));
    // Left is (1000 - 300) / 2 = 350. Top is (600 - 201) / 2 = 199.5, cut to 199, and the odd
    // height of 201 then puts the bottom at 400.
    EXPECT_EQ(panel->getViewSize(), CRect(350, 199, 650, 400));
    EXPECT_EQ(frame->getModalView(), panel);
    ASSERT_TRUE(frame->getObscurer()->isAttached());
    // Later views lie on top: the modal view is the last child and the obscurer the one before it.
    EXPECT_EQ(frame->getView(frame->getNbViews() - 2), frame->getObscurer()) << "the obscurer lies right under it";
}

TEST_F(ModalStackTest, TakingTheTopViewDownShowsThePreviousOneAgain)
{
    auto* first = new CView(CRect(0, 0, 100, 100));
    auto* second = new CView(CRect(0, 0, 50, 50));
    // These pointers take references of their own, so the views can still be examined after the
    // frame has dropped them.
    const SharedPointer<CView> watchFirst(first);
    const SharedPointer<CView> watchSecond(second);
    ASSERT_TRUE(frame->setModalView(first));
    ASSERT_TRUE(frame->setModalView(second));
    // The stack runs from the oldest view to the one on top.
    EXPECT_EQ(frame->getModalStack(), (std::vector<CView*>{first, second}));
    EXPECT_EQ(frame->getModalView(), second);
    EXPECT_TRUE(first->isAttached()) << "the first stays shown under the second";

    // A null view takes down only the top entry; it does not clear the stack.
    ASSERT_TRUE(frame->setModalView(nullptr));
    EXPECT_FALSE(second->isAttached());
    // The one reference left is watchSecond's.
    EXPECT_EQ(second->getNbReference(), 1) << "the frame let go of the view it took down";
    EXPECT_EQ(frame->getModalView(), first);
    // (1000 - 100) / 2 = 450 and (600 - 100) / 2 = 250.
    EXPECT_EQ(first->getViewSize(), CRect(450, 250, 550, 350)) << "centred again";
    EXPECT_TRUE(frame->getObscurer()->isAttached());

    ASSERT_TRUE(frame->setModalView(nullptr));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_FALSE(frame->getObscurer()->isAttached()) << "the last one takes the obscurer along";
    EXPECT_TRUE(frame->setModalView(nullptr)) << "nothing to take down";
}

TEST_F(ModalStackTest, AViewAlreadyPlacedCannotBecomeModal)
{
    auto* placed = new CView(CRect(0, 0, 10, 10));
    frame->addView(placed);
    // The refused view must leave no entry behind, or a later take-down would remove a view that
    // was never shown as modal.
    EXPECT_FALSE(frame->setModalView(placed));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_TRUE(frame->getModalStack().empty());
}

TEST_F(ModalStackTest, TheFocusMovesIntoTheModalView)
{
    auto* dialog = new CViewContainer(CRect(0, 0, 200, 100));
    auto* label = new CView(CRect(0, 0, 10, 10));
    auto* field = new CView(CRect(20, 0, 60, 10));
    field->setWantsFocus(true);
    dialog->addView(label);
    dialog->addView(field);
    ASSERT_TRUE(frame->setModalView(dialog));
    // The label comes first but wants no focus, so the search goes on to the next child.
    EXPECT_EQ(frame->getFocusView(), field);

    auto* plain = new CView(CRect(0, 0, 10, 10));
    ASSERT_TRUE(frame->setModalView(plain));
    // The focus is also taken from the field of the dialog below, so keys cannot reach a covered
    // view.
    EXPECT_EQ(frame->getFocusView(), nullptr) << "a view that wants no focus gets none";
}

TEST_F(ModalStackTest, ViewsUnderThePointerAreLeftWhenAModalViewShows)
{
    auto* under = new PressedView(CRect(0, 0, 1000, 600));
    frame->addView(under);
    CPoint where(10, 10);
    frame->onMouseMoved(where, 0);
    ASSERT_EQ(frame->getViewsUnderMouse().size(), 1u);
    // The modal view is centred, far from the pointer at 10, 10; the views below are left all the
    // same.
    frame->setModalView(new CView(CRect(0, 0, 10, 10)));
    EXPECT_TRUE(frame->getViewsUnderMouse().empty());
    frame->setModalView(nullptr);
    // No mouse move is sent in between: taking the view down is enough to enter them again.
    EXPECT_EQ(frame->getViewsUnderMouse().size(), 1u) << "the pointer's views are entered again";
}

// Mouse ---------------------------------------------------------------------------------------------------

struct ClickCase
{
    const char* reason;
    int32_t pressed;
    int32_t delivered;
};

// The base is an ordinary fixture, so the parameter interface is mixed in beside it.
class ControlClickTest : public ModalStackTest, public testing::WithParamInterface<ClickCase>
{
};

TEST_P(ControlClickTest, AControlClickWithTheLeftButtonIsARightClick)
{
    auto* view = new PressedView(CRect(0, 0, 100, 100));
    frame->addView(view);
    CPoint where(10, 10);
    frame->onMouseDown(where, GetParam().pressed);
    ASSERT_EQ(view->presses.size(), 1u);
    EXPECT_EQ(view->presses[0], GetParam().delivered) << GetParam().reason;
}

// In the first case the control flag is used up and the button swapped, while shift passes
// through. The second keeps its control flag, because only a left press is translated.
INSTANTIATE_TEST_SUITE_P(Presses, ControlClickTest,
                         testing::Values(ClickCase{"left with the Mac's control is right without it",
                                                   kLButton | kApple | kShift, kRButton | kShift},
                                         ClickCase{"right with the Mac's control is unchanged", kRButton | kApple,
                                                   kRButton | kApple},
                                         ClickCase{"a plain left click is unchanged", kLButton, kLButton}));

TEST_F(ModalStackTest, ASecondPressDuringATrackedPressIsSwallowed)
{
    auto* view = new PressedView(CRect(0, 0, 100, 100));
    frame->addView(view);
    CPoint where(10, 10);
    EXPECT_EQ(frame->onMouseDown(where, kLButton), kMouseEventHandled);
    // The frame answers for itself here; the view's count below shows that the second press never
    // reached it.
    EXPECT_EQ(frame->onMouseDown(where, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(view->presses.size(), 1u);
    // The release ends the tracking that the first, handled press began.
    frame->onMouseUp(where, 0);
    frame->onMouseDown(where, kLButton);
    EXPECT_EQ(view->presses.size(), 2u) << "after the release presses reach the views again";
}

} // namespace
