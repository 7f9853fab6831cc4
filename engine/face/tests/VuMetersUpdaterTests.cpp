/*
 * Checks how meters share one process-wide updater, driven either by the manual timer or by
 * calling notify() directly. Constructing a client registers it and creates the updater if there
 * is none; destroying the client takes its registrations out. The updater outlives a test body, so
 * teardown runs the executionner's list to remove it, and the next test starts without one.
 */
#include "engine/face/vu/VuMetersUpdater.h"
#include "framework/singletons/Executionner.h"
#include "platform/TimerDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Tamber::VuMetersUpdater;

// A meter that counts its updates and may run something during one.
class CountingMeter : public VuMetersUpdater::Client
{
public:
    void update() override
    {
        // Counted before the hook runs, so the update is on record whatever the hook destroys.
        ++updates;
        if (duringUpdate)
            duringUpdate();
    }
    int updates = 0;
    std::function<void()> duringUpdate;
};

class VuMetersUpdaterTest : public ::testing::Test
{
protected:
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }
};

TEST_F(VuMetersUpdaterTest, TheFirstMeterCreatesTheUpdaterTickingEvery33Ms)
{
    EXPECT_EQ(VuMetersUpdater::getVuMetersUpdater(true), nullptr) << "only-existing never creates";
    CountingMeter meter;
    auto* updater = VuMetersUpdater::getVuMetersUpdater(true);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->getFireTime(), 33u);
    Platform::ManualTimerDriver::tickAll();
    Platform::ManualTimerDriver::tickAll();
    EXPECT_EQ(meter.updates, 2);
    // Integer division gives 40 ms for 25 updates a second.
    updater->setFireTime(1000 / 25);
    EXPECT_EQ(updater->getFireTime(), 40u);
    Platform::ManualTimerDriver::tickAll();
    EXPECT_EQ(meter.updates, 3) << "the restarted timer still ticks";
}

TEST_F(VuMetersUpdaterTest, AMeterDestroyedBetweenTicksIsNotCalledAgain)
{
    CountingMeter staying;
    auto leaving = std::make_unique<CountingMeter>();
    Platform::ManualTimerDriver::tickAll();
    leaving.reset();
    Platform::ManualTimerDriver::tickAll();
    EXPECT_EQ(staying.updates, 2);
    EXPECT_EQ(VuMetersUpdater::getVuMetersUpdater(true)->getNumClients(), 1u);
}

TEST_F(VuMetersUpdaterTest, AMeterRegisteredTwiceIsCalledTwiceAndRemovedAtOnce)
{
    auto meter = std::make_unique<CountingMeter>();
    auto* updater = VuMetersUpdater::getVuMetersUpdater(false);
    // The constructor already registered the meter, so this is its second entry and one notify()
    // updates it twice.
    updater->addClient(meter.get());
    updater->notify();
    EXPECT_EQ(meter->updates, 2);
    meter.reset();
    EXPECT_EQ(updater->getNumClients(), 0u);
    // Still 1 with no clients left, so the result is not the number of meters called.
    EXPECT_EQ(updater->notify(), 1);
}

TEST_F(VuMetersUpdaterTest, AMeterThatDestroysAnotherDuringATickLeavesNoDanglingCall)
{
    auto first = std::make_unique<CountingMeter>();
    auto second = std::make_unique<CountingMeter>();
    // This unregisters the second meter while notify() is still going through its clients, so the
    // pass must cope with the list shrinking under it.
    first->duringUpdate = [&] { second.reset(); };
    VuMetersUpdater::getVuMetersUpdater(false)->notify();
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(VuMetersUpdater::getVuMetersUpdater(false)->getNumClients(), 1u);
}

TEST_F(VuMetersUpdaterTest, MetersThatOutliveTheUpdaterLeaveQuietly)
{
    auto meter = std::make_unique<CountingMeter>();
    // Removes the updater while the meter is alive, so the meter's destructor later finds nothing
    // to unregister from.
    Tamber::IExecutionner::executeAll(nullptr);
    EXPECT_EQ(VuMetersUpdater::getVuMetersUpdater(true), nullptr);
    meter.reset();
    EXPECT_EQ(VuMetersUpdater::getVuMetersUpdater(true), nullptr) << "leaving does not make a new one";
}

} // namespace
