// The hosting instance's editor window around a recording engine, on a virtual X
// display: its sizes, the engine's editor opening when it shows and closing when it
// hides, keys and the idle ticks.

#include "framework/plugin/EditorViewOperations.h"
#include "host/adapter/VSTPluginWindow.h"
#include "host/plugin/ProductServices.h"
#include "host/tests/HostTestSupport.h"
#include "platform/Alert.h"
#include "platform/Display.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/JuceAlertSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace HostTest {

namespace {

using juce::VSTPluginWindow;

// A hosting instance around an engine with an editor, and its window.
class EditorWindowTest : public HostAdapterTest
{
protected:
    // The editor flag goes onto the effect before makeWindow() creates the instance, which is then
    // expected to report an editor.
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        engine.effect.flags |= effFlagsHasEditor;
    }

    // The window goes first because a JUCE editor keeps a reference to its processor. This also
    // runs after a skipped SetUp(), where both pointers are still null.
    void TearDown() override
    {
        window.reset();
        instance.reset();
    }

    // Builds a new instance and its editor, not yet on screen. Set the engine's rectangle and
    // answers before calling it. In a loop, reset the window first: assigning instance destroys
    // the previous one, which a live window would still refer to.
    VSTPluginWindow& makeWindow()
    {
        instance = create();
        EXPECT_TRUE(instance->hasEditor());
        window.reset(dynamic_cast<VSTPluginWindow*>(instance->createEditorIfNeeded()));
        EXPECT_NE(window, nullptr);
        return *window;
    }

    /** Puts the window on screen: the engine's editor opens. */
    void show() { window->addToDesktop(0); }

    std::unique_ptr<juce::ZNTVSTPluginInstance> instance;
    std::unique_ptr<VSTPluginWindow> window;
};

TEST_F(EditorWindowTest, AnEngineWithoutARectangleGetsOnePixelThenTheDefaultSizeOnOpen)
{
    VSTPluginWindow& editor = makeWindow();
    EXPECT_EQ(editor.getWidth(), 1);
    EXPECT_EQ(editor.getHeight(), 1);
    EXPECT_FALSE(editor.isEditorOpen()) << "nothing opens before the window shows";
    EXPECT_TRUE(engine.callsOf(effEditOpen).empty());

    // Drops the calls made during creation, so that the exact list below covers the opening alone.
    engine.clearCalls();
    show();
    EXPECT_TRUE(editor.isEditorOpen());
    EXPECT_EQ(editor.getWidth(), 250);
    EXPECT_EQ(editor.getHeight(), 150);
    // The rectangle is asked for on both sides of effEditOpen, so an engine whose size is settled
    // only by opening can still report it. With no rectangle either time, the window falls back to
    // 250 x 150.
    EXPECT_EQ(engine.opcodes(),
              std::vector<int32_t>({effEditGetRect, effEditOpen, effEditGetRect, effGetProgram, effKeysRequired}));
    ASSERT_EQ(engine.openedViews.size(), 1u);
    EXPECT_EQ(engine.openedViews[0], editor.getNativeView()) << "the engine gets the embedded X11 window";
    EXPECT_NE(engine.openedViews[0], nullptr);
}

TEST_F(EditorWindowTest, TheWindowTakesTheEditorsSizeWithinLimitsOnOpen)
{
    struct Case
    {
        int16_t width, height;
        int openWidth, openHeight;
        const char* why;
    };
    // Each row gives the engine's width and height, then the size expected once open. The limits
    // work per side: 10 x 20 becomes 32 x 32, while a zero on either side discards both values, so
    // 640 x 0 becomes 250 x 150.
    const Case cases[] = {
        {10, 20, 32, 32, "a tiny editor gets at least 32 x 32"},
        {0, 400, 250, 150, "a zero width means no usable size"},
        {640, 0, 250, 150, "a zero height too"},
        {300, 200, 300, 200, "a real size is taken as it is"},
    };
    for (const Case& c : cases)
    {
        // ERect runs top, left, bottom, right, so with a zero origin the height comes before the
        // width.
        engine.editorRect = ERect{0, 0, c.height, c.width};
        VSTPluginWindow& editor = makeWindow();
        // The limits apply only on opening. Until then the window has the engine's own width, 10
        // in the first row and 0 in the second.
        EXPECT_EQ(editor.getWidth(), std::max<int>(c.width, 0)) << c.why << ": the engine's size before opening";
        show();
        EXPECT_EQ(editor.getWidth(), c.openWidth) << c.why;
        EXPECT_EQ(editor.getHeight(), c.openHeight) << c.why;
        // Same order as TearDown(), so the next makeWindow() finds no window still attached to the
        // old instance.
        window.reset();
        instance.reset();
    }
}

TEST_F(EditorWindowTest, HidingClosesTheEditorAndShowingReopensIt)
{
    engine.editorRect = ERect{0, 0, 200, 300};
    makeWindow();
    show();
    engine.clearCalls();

    window->setVisible(false);
    EXPECT_FALSE(window->isEditorOpen());
    EXPECT_EQ(engine.opcodes(), std::vector<int32_t>({effEditClose}))
        << "the editor closes, and nothing is asked for a line on the host's console";

    engine.clearCalls();
    window->setVisible(true);
    EXPECT_TRUE(window->isEditorOpen());
    // Reopening repeats the whole sequence of the first opening, so the size and the key
    // preference are asked for afresh.
    EXPECT_EQ(engine.opcodes(),
              std::vector<int32_t>({effEditGetRect, effEditOpen, effEditGetRect, effGetProgram, effKeysRequired}));

    engine.clearCalls();
    // The window is showing again here, so its destruction has an open editor to close, and does
    // so exactly once.
    window.reset();
    EXPECT_EQ(engine.opcodes(), std::vector<int32_t>({effEditClose})) << "the window's end closes it";
}

TEST_F(EditorWindowTest, KeysStayWithTheEngineUnlessItLeavesThemToTheHost)
{
    struct Case
    {
        intptr_t keysRequiredAnswer;
        bool windowConsumesKeys;
        const char* why;
    };
    const Case cases[] = {
        {0, true, "an engine answering 0 wants the keys"},
        {1, false, "an engine answering 1 leaves them to the host"},
    };
    for (const Case& c : cases)
    {
        // Has to be set before show(), because effKeysRequired is asked while the editor opens.
        engine.answers[effKeysRequired] = c.keysRequiredAnswer;
        makeWindow();
        show();
        // JUCE takes true as "key used" and stops there; false lets the key travel on to the
        // parent component.
        EXPECT_EQ(window->keyPressed(juce::KeyPress('a')), c.windowConsumesKeys) << c.why;
        EXPECT_EQ(window->keyStateChanged(true), c.windowConsumesKeys) << c.why;
        window.reset();
        instance.reset();
    }
}

TEST_F(EditorWindowTest, TheEngineIdlesWhileTheEditorIsOpenOnly)
{
    makeWindow();
    show();
    // Waits up to 100 slices of 10 ms, about a second, and stops at the first idle. A slow machine
    // gets its time and a fast one does not wait it out.
    for (int slice = 0; slice < 100 && engine.callsOf(effEditIdle).empty(); ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(engine.callsOf(effEditIdle).empty());

    window->setVisible(false);
    // Cleared after hiding, so idles from the open phase do not count against the closed one.
    engine.clearCalls();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(engine.callsOf(effEditIdle).empty()) << "a closed editor gets no idle";
}

// At scale 2 the engine's 801 x 600 pixels become 400.5 x 300 logical units, and the half is
// rounded up so that the window does not cut off the last pixel.
TEST_F(EditorWindowTest, TheWindowFollowsTheDesktopScale)
{
    engine.editorRect = ERect{0, 0, 600, 801};
    makeWindow();
    juce::Desktop::getInstance().setGlobalScaleFactor(2.0f);
    window->applyEditorSize(801, 600);
    // The scale is global to the desktop. It is put back before the checks so that later tests
    // start from 1.
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    EXPECT_EQ(window->getWidth(), 401) << "400.5 rounded up";
    EXPECT_EQ(window->getHeight(), 300);
}

TEST_F(EditorWindowTest, AnEditorSizeRequestOnTheMessageThreadResizesTheOpenWindow)
{
    makeWindow();
    show();
    // No message loop runs between this call and the checks: on the message thread the resize
    // happens inside the call itself.
    EXPECT_EQ(engine.callHost(audioMasterSizeWindow, 420, 260), 1);
    EXPECT_EQ(window->getWidth(), 420);
    EXPECT_EQ(window->getHeight(), 260);
}

TEST_F(EditorWindowTest, BringingTheWindowToTheFrontTellsTheEngine)
{
    makeWindow();
    show();
    engine.clearCalls();
    // The argument false brings the window forward without taking the keyboard focus.
    window->toFront(false);
    EXPECT_FALSE(engine.callsOf(effEditTop).empty());
    // The window brought to the front is expected at the end of the list of active windows.
    EXPECT_EQ(VSTPluginWindow::getActiveWindows().getLast(), window.get());
}

TEST(ProductServicesTest, TheProductInstallsItsAlertWindowDisplaySizeAndViewOperations)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    // Installs process-wide services, so the checks below read them through the Platform and
    // Tamber accessors rather than from an object.
    Znt::installProductServices();

    EXPECT_NE(dynamic_cast<Platform::Gui::JuceAlertSink*>(&Platform::alertSink()), nullptr);
    // Nothing in these tests may raise a modal window.
    Platform::setAlertSink(nullptr);

    const Platform::DisplaySize display = Platform::mainDisplaySize();
    // The numbers belong to the virtual display the tests run on; a display of another size fails
    // here.
    EXPECT_EQ(display.width, 1280) << "the virtual display's screen";
    EXPECT_EQ(display.height, 1024);

    // A processing object's view moves from one container to another, then leaves.
    const Tamber::EditorViewOperations& views = Tamber::editorViewOperations();
    ASSERT_NE(views.addToContainer, nullptr);
    const VSTGUI::SharedPointer<VSTGUI::CFrame> frame(new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 100, 100), nullptr), true);
    auto* first = new VSTGUI::CViewContainer(VSTGUI::CRect(0, 0, 50, 50));
    auto* second = new VSTGUI::CViewContainer(VSTGUI::CRect(50, 0, 100, 50));
    frame->addView(first);
    frame->addView(second);
    auto* view = new VSTGUI::CView(VSTGUI::CRect(0, 0, 10, 10));
    EXPECT_TRUE(views.addToContainer(first, view));
    EXPECT_EQ(views.parentOf(view), first);
    // With false the view outlives its removal and can be added to the second container. The last
    // removal passes true, and the view is not touched after it.
    views.removeFromParent(first, view, false);
    EXPECT_EQ(views.parentOf(view), nullptr);
    EXPECT_TRUE(views.addToContainer(second, view)) << "the reference passed back moves on";
    EXPECT_EQ(views.parentOf(view), second);
    views.removeFromParent(second, view, true);
    EXPECT_EQ(second->getNbViews(), 0);
}

// Uses the base fixture, whose engine has no editor flag. No window is made, so the test needs no
// X display.
TEST_F(HostAdapterTest, AnEngineWithoutAnEditorGetsNoWindow)
{
    auto instance = create();
    EXPECT_FALSE(instance->hasEditor());
    EXPECT_EQ(instance->createEditor(), nullptr);
    EXPECT_EQ(engine.callHost(audioMasterSizeWindow, 300, 200), 1) << "a size request without a window still answers 1";
}

} // namespace

} // namespace HostTest
