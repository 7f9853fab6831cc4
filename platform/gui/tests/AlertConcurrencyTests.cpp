// Alerts asked for on other threads: the message thread shows them while the asking
// thread waits for the answer; an audio thread's alert is refused at once.

#include "platform/Alert.h"
#include "platform/AudioThread.h"
#include "platform/gui/JuceAlertSink.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Platform::Gui::JuceAlertSink;

// Runs the message loop of the test's main thread until done is set.
void runMessagesUntil(const std::atomic<bool>& done)
{
    for (int slice = 0; slice < 600 && !done.load(); ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

class AlertThreadTest : public testing::Test
{
protected:
    void SetUp() override { Platform::setAlertSink(&sink); }
    void TearDown() override { Platform::setAlertSink(nullptr); }

    std::atomic<int> shown{0};
    std::atomic<bool> shownOnMessageThread{false};
    JuceAlertSink sink{[this](const JuceAlertSink::WindowRequest& request) {
        ++shown;
        shownOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        return request.buttons.indexOf("Cancel");
    }};
};

TEST_F(AlertThreadTest, AnAlertFromAnotherThreadIsShownByTheMessageThreadAndItsAnswerReturns)
{
    std::atomic<bool> done{false};
    std::atomic<bool> answer{false};
    std::thread loader([&] {
        answer = Tamber::alert("Zentra Engine", "Sample missing", 1, true);
        done = true;
    });
    runMessagesUntil(done);
    loader.join();

    EXPECT_EQ(shown.load(), 1);
    EXPECT_TRUE(shownOnMessageThread.load());
    EXPECT_TRUE(answer.load()) << "the asking thread gets the user's choice (Cancel)";
}

TEST_F(AlertThreadTest, AnAudioThreadsAlertIsRefusedWithoutWaitingForTheMessageThread)
{
    std::atomic<int> answer{-1};
    std::thread audio([&] {
        Platform::AudioThread::Scope scope;
        answer = Tamber::alertEx("Title", "Message", 2, {"A", "B"});
    });
    // No message loop runs meanwhile: a refused alert does not wait for one.
    audio.join();

    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(shown.load(), 0);
}

} // namespace
