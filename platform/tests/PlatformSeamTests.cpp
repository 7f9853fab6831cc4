/*
 * Exercises the platform layer's replaceable parts: data folder lookup, UI thread identity, timer
 * drivers, alerts, floating-point mode and display size. Much of that state outlives a single
 * call, so a test that swaps something in also has to put it back. The timer and display tests do
 * so by installing nullptr and then checking that the default answers again. The UI thread test
 * ends by claiming the role for its own thread once more.
 */
#include "platform/Alert.h"
#include "platform/DataFolder.h"
#include "platform/Display.h"
#include "platform/FloatingPointModeGuard.h"
#include "platform/TimerDriver.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using TestSupport::ScopedEnvironment;

TEST(DataFolder, FollowsTheOverrideThenXdgThenHome)
{
    struct Case
    {
        const char* overrideDir;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/vantor/", "/x", "/h", "/srv/vantor"},
        {nullptr, "/xdg", "/h", "/xdg/Lumenwave/Vantor FX"},
        {nullptr, nullptr, "/home/ann", "/home/ann/.local/share/Lumenwave/Vantor FX"},
        {"", "", "/home/bo/", "/home/bo/.local/share/Lumenwave/Vantor FX"},
    };
    // The first row shows that the override wins over both other variables, loses its trailing
    // slash and gets no subfolder appended.
    for (const auto& c : cases)
    {
        ScopedEnvironment a(Platform::dataFolderEnvironmentVariable, c.overrideDir);
        ScopedEnvironment b("XDG_DATA_HOME", c.xdg);
        ScopedEnvironment h("HOME", c.home);
        EXPECT_EQ(Platform::defaultDataFolder(), c.expected);
    }
}

TEST(UiThread, IsTheThreadThatLastClaimedIt)
{
    Platform::UiThread::setCurrent();
    EXPECT_TRUE(Platform::UiThread::isCurrent());
    // Starts as true so that the check below can pass only if the other thread really ran and
    // wrote false; the join makes that write visible here.
    bool otherSees = true;
    std::thread([&] { otherSees = Platform::UiThread::isCurrent(); }).join();
    EXPECT_FALSE(otherSees);
    std::thread([] { Platform::UiThread::setCurrent(); }).join();
    EXPECT_FALSE(Platform::UiThread::isCurrent());
    Platform::UiThread::setCurrent();
}

TEST(ManualTimerDriver, TicksOnlyRunningDriversAndSurvivesADriverStoppingItself)
{
    Platform::ManualTimerDriver a, b;
    int aTicks = 0, bTicks = 0;
    // Stops itself inside its own callback, while tickAll is still at work: the first round counts
    // a=1, b=1 and the second only b=2. The intervals play no part in this.
    a.start(100, [&] {
        ++aTicks;
        a.stop();
    });
    b.start(50, [&] { ++bTicks; });
    Platform::ManualTimerDriver::tickAll();
    Platform::ManualTimerDriver::tickAll();
    EXPECT_EQ(aTicks, 1);
    EXPECT_EQ(bTicks, 2);
    EXPECT_EQ(b.intervalMs(), 50);
}

TEST(ManualTimerDriver, FactoryCanBeReplacedAndRestored)
{
    int made = 0;
    // The factory holds a reference to the local counter, so it must be removed before this test
    // returns.
    Platform::setTimerDriverFactory([&] {
        ++made;
        return std::make_unique<Platform::ManualTimerDriver>();
    });
    auto driver = Platform::createTimerDriver();
    EXPECT_EQ(made, 1);
    Platform::setTimerDriverFactory(nullptr);
    auto plain = Platform::createTimerDriver();
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<Platform::ManualTimerDriver*>(plain.get()), nullptr);
}

TEST(Alerts, ReachTheInstalledSinkAndAnswerCancelOnlyWhenOffered)
{
    TestSupport::RecordingAlertSink sink;
    EXPECT_FALSE(Tamber::alert("Zentra Engine", "Unable to load", 0, false));
    // The answer is a button index: 1 is Cancel in an OK/Cancel alert and "No" in the three-button
    // one.
    sink.answerWith(1);
    EXPECT_TRUE(Tamber::alert("Save", "Overwrite?", 1, true));
    EXPECT_FALSE(Tamber::alert("t", "m", 0, 0)) << "no cancel button, so no cancel";
    EXPECT_EQ(Tamber::alertEx("t", "m", 2, {"Yes", "No", "Maybe"}), 1);

    const auto alerts = sink.alerts();
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[0].title, "Zentra Engine");
    EXPECT_EQ(alerts[0].message, "Unable to load");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(alerts[3].level, 2u);
}

TEST(Alerts, ADismissedAlertIsACancelNeverTheDefaultButton)
{
    TestSupport::RecordingAlertSink sink;
    sink.answerWith(Platform::AlertSink::cancelled);
    EXPECT_EQ(Tamber::alertEx("t", "m", 0, {"Overwrite", "Keep"}), Platform::AlertSink::cancelled);
    EXPECT_TRUE(Tamber::alert("Save", "Overwrite?", 1, true)) << "the caller gives up";
    EXPECT_FALSE(Tamber::alert("t", "m", 0, false)) << "no cancel button, so no cancel";
}

TEST(FloatingPointModeGuard, FlushesDenormalsInsideAndRestoresAfter)
{
    const bool before = Platform::FloatingPointModeGuard::flushesDenormals();
    {
        Platform::FloatingPointModeGuard guard;
        EXPECT_TRUE(Platform::FloatingPointModeGuard::flushesDenormals());
        // The product, 1e-40, is below the smallest normal float (about 1.18e-38) but still
        // representable as a denormal, so only flushing makes it zero. volatile forces the
        // multiplication to happen at run time, under the guard's mode.
        volatile float tiny = 1e-30f;
        volatile float product = tiny * 1e-10f;
        EXPECT_EQ(product, 0.0f);
    }
    EXPECT_EQ(Platform::FloatingPointModeGuard::flushesDenormals(), before);
}

TEST(Display, DefaultsToAFixedSizeAndTakesAProvider)
{
    EXPECT_EQ(Platform::mainDisplaySize().width, 1920);
    Platform::setMainDisplaySizeProvider([] { return Platform::DisplaySize{2560, 1440}; });
    EXPECT_EQ(Platform::mainDisplaySize().height, 1440);
    Platform::setMainDisplaySizeProvider(nullptr);
    EXPECT_EQ(Platform::mainDisplaySize().height, 1080);
}

} // namespace
