// Size requests an engine sends from other threads: the message thread applies them,
// and one still pending when its window goes dies with it.

#include "host/adapter/VSTPluginWindow.h"
#include "host/tests/HostTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace HostTest {

namespace {

using juce::VSTPluginWindow;

// The engine's audioMasterSizeWindow call arrives here from threads other than the message thread.
// The window starts at 250 x 150, so the tests can tell an applied request from a dropped one.
class EditorSizeThreadTest : public HostAdapterTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        engine.effect.flags |= effFlagsHasEditor;
        engine.editorRect = ERect{0, 0, 150, 250};
        instance = create();
    }

    std::unique_ptr<VSTPluginWindow> openWindow()
    {
        std::unique_ptr<VSTPluginWindow> window(dynamic_cast<VSTPluginWindow*>(instance->createEditorIfNeeded()));
        window->addToDesktop(0);
        return window;
    }

    /** The engine asks for a size from a thread of its own and gets its answer. */
    intptr_t requestFromAnotherThread(int width, int height)
    {
        intptr_t answer = 0;
        // join() ends the thread before answer is read. It also blocks the message thread, so the
        // engine must get its answer without waiting for the message loop.
        std::thread loader([&] { answer = engine.callHost(audioMasterSizeWindow, width, height); });
        loader.join();
        return answer;
    }

    void runMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    std::unique_ptr<juce::ZNTVSTPluginInstance> instance;
};

TEST_F(EditorSizeThreadTest, ASizeRequestFromAnotherThreadIsAppliedByTheMessageThread)
{
    auto window = openWindow();
    EXPECT_EQ(requestFromAnotherThread(420, 260), 1);
    // No messages have run since the request, so the width is still the one from editorRect.
    EXPECT_EQ(window->getWidth(), 250) << "the other thread does not touch the window";
    runMessages();
    EXPECT_EQ(window->getWidth(), 420);
    EXPECT_EQ(window->getHeight(), 260);
}

TEST_F(EditorSizeThreadTest, APendingSizeRequestDiesWithItsWindow)
{
    auto window = openWindow();
    EXPECT_EQ(requestFromAnotherThread(420, 260), 1);
    window.reset();
    // The second window opens before the queue is emptied, so a request not tied to its own window
    // would resize this one to 420 x 260.
    auto next = openWindow();
    runMessages();
    EXPECT_EQ(next->getWidth(), 250) << "the request was for the window that went";
    EXPECT_EQ(next->getHeight(), 150);
}

TEST_F(EditorSizeThreadTest, RequestsRacingTheWindowsEndNeverReachADeletedWindow)
{
    std::atomic<bool> stop{false};
    std::thread engineThread([&] {
        while (!stop.load())
            engine.callHost(audioMasterSizeWindow, 300, 200);
    });
    // Each round destroys its window at the end of the body while the other thread keeps sending
    // requests.
    for (int round = 0; round < 20; ++round)
    {
        auto window = openWindow();
        runMessages();
    }
    stop = true;
    // The thread uses the fixture's engine and has to end before it. The last message run then
    // delivers what is still queued, with no window left.
    engineThread.join();
    runMessages();
}

} // namespace

} // namespace HostTest
