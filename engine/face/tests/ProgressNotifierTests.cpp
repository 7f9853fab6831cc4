/*
 * Checks how load events fired on a hub turn into start, progress and end hook calls. A test fires
 * loads and progress fractions by uid, then calls update(), which is where the recorded hook calls
 * come from. The recorder keeps each call as text, so one vector comparison covers kind, order and
 * number of calls.
 */
#include "engine/face/progress/HostProgressNotifier.h"
#include "framework/events/LocalEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A notifier that writes down every hook call.
class RecordingNotifier : public Znt::HostProgressNotifier
{
public:
    using HostProgressNotifier::HostProgressNotifier;
    std::vector<std::string> calls;

protected:
    void onProgressStart(const std::string& message) override { calls.push_back("start " + message); }
    void onProgress(const std::string& message, float progress) override
    {
        // std::to_string writes six decimals, so 0.375 is recorded as 0.375000.
        calls.push_back("progress " + message + " " + std::to_string(progress));
    }
    void onProgressEnd() override { calls.push_back("end"); }
};

class ProgressNotifierTest : public ::testing::Test
{
protected:
    void loaded(const std::string& uid, const std::string& name) { hub.sampleSetLoaded.fire(uid, name); }
    void progress(const std::string& uid, float fraction) { hub.sampleLoadingProgress.fire(uid, fraction); }

    // The hub is declared before the notifier that holds its address, so it is built first and
    // destroyed last.
    Tamber::LocalEvents hub;
    RecordingNotifier notifier{&hub};
};

TEST_F(ProgressNotifierTest, TwoTasksAreAveragedUnderTheTextOfTheUnfinishedOne)
{
    loaded("a", "Strings");
    loaded("b", "Brass");
    progress("a", 0.5f);
    progress("b", 0.25f);
    notifier.update();
    notifier.update();
    // The first update starts the task, the second reports (0.5 + 0.25) / 2 = 0.375.
    EXPECT_EQ(notifier.calls, (std::vector<std::string>{"start Brass", "progress Brass 0.375000"}));
    EXPECT_FALSE(notifier.isIdle());
}

TEST_F(ProgressNotifierTest, CompletedWorkEndsOnceAndForgetsItsEntries)
{
    loaded("a", "Strings");
    loaded("b", "Brass");
    notifier.update();
    progress("a", 1.0f);
    progress("b", 1.0f);
    notifier.update();
    notifier.update();
    // The third update finds nothing left and must not repeat the end.
    EXPECT_EQ(notifier.calls, (std::vector<std::string>{"start Strings", "end"}));
    EXPECT_EQ(notifier.getNumEntries(), 0u);
    EXPECT_TRUE(notifier.isIdle());
}

TEST_F(ProgressNotifierTest, ALoadThatCameAndWentBetweenUpdatesReachesNoHook)
{
    loaded("a", "Strings");
    progress("a", 0.5f);
    hub.sampleSetLoadStarted.fire("a");
    notifier.update();
    EXPECT_TRUE(notifier.calls.empty());
}

TEST_F(ProgressNotifierTest, ProgressForAnUnknownUidMakesAnEntryWithoutText)
{
    progress("x", 0.5f);
    notifier.update();
    EXPECT_EQ(notifier.calls, std::vector<std::string>{"start "});
    EXPECT_EQ(notifier.getNumEntries(), 1u);
}

TEST_F(ProgressNotifierTest, TheNotifierLeavesTheHubWhenItGoes)
{
    {
        RecordingNotifier shortLived(&hub);
        // One subscription from the fixture's notifier and one from shortLived.
        EXPECT_EQ(hub.sampleSetLoaded.count(), 2u);
    }
    EXPECT_EQ(hub.sampleSetLoaded.count(), 1u);
    loaded("a", "Strings"); // reaches only the notifier that is still there
    EXPECT_EQ(notifier.getNumEntries(), 1u);
}

} // namespace
