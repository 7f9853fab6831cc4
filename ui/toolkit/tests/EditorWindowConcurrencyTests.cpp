// The busy event fired on another thread while the editor is open: the listener only
// posts, and the wait cursor shows when the UI thread runs its posted calls.

#include "ui/toolkit/tests/EditorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace VSTGUI;

class EditorBusyTest : public ToolkitTest::EditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        parent.setBounds(0, 0, 100, 100);
        parent.addToDesktop(0);
    }

    void TearDown() override { closeEffect(); }

    juce::Component parent;
};

TEST_F(EditorBusyTest, ABusyStateOnAnotherThreadChangesTheCursorOnTheUiThread)
{
    Tamber::VstEditor* editor = openWithEditor();
    VstTest::dispatch(effect, effMainsChanged, 0, 1);
    ASSERT_EQ(VstTest::dispatch(effect, effEditOpen, 0, 0, parent.getPeer()->getNativeHandle()), 1);
    Tamber::LocalEvents* events = face()->getEvents();

    std::thread instrument([events] {
        bool busy = true;
        events->stateTransfer.fire(busy);
    });
    instrument.join();
    EXPECT_EQ(editor->getFrame()->getCursor(), kCursorDefault) << "nothing changes off the UI thread";
    VstTest::tick();
    EXPECT_EQ(editor->getFrame()->getCursor(), kCursorWait);

    std::thread done([events] {
        bool busy = false;
        events->stateTransfer.fire(busy);
    });
    done.join();
    VstTest::tick();
    EXPECT_EQ(editor->getFrame()->getCursor(), kCursorDefault);
}

} // namespace
