// Alerts asked for on other threads: no window opens for them, nothing waits for the
// message thread, and the asking thread gets the default answer at once; an audio
// thread's alert is refused at once.

#include "platform/Alert.h"
#include "platform/AudioThread.h"
#include "platform/UiThread.h"
#include "platform/gui/JuceAlertSink.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Platform::Gui::JuceAlertSink;

class AlertThreadTest : public testing::Test
{
protected:
    void SetUp() override { Platform::setAlertSink(&sink); }
    void TearDown() override { Platform::setAlertSink(nullptr); }

    std::atomic<int> shown{0};
    JuceAlertSink sink{[this](const JuceAlertSink::WindowRequest& request) {
        ++shown;
        return request.buttons.indexOf("Cancel");
    }};
};

TEST_F(AlertThreadTest, AnAlertFromAnotherThreadOpensNoWindowAndAnswersWithoutWaitingForTheMessageThread)
{
    // A plug-in's own threads (its JUCE message thread among them) are never a window's.
    Platform::UiThread::setCurrent();
    std::atomic<bool> answer{true};
    std::thread loader([&] { answer = Tamber::alert("Zentra Engine", "Sample missing", 1, true); });
    // No message loop runs meanwhile: the answer does not wait for one.
    loader.join();
    Platform::UiThread::reset();

    EXPECT_EQ(shown.load(), 0);
    EXPECT_FALSE(answer.load()) << "the default button";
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
