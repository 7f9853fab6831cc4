/*
 * Hands out timer drivers from a replaceable factory and keeps a process-wide list of the manual
 * ones. Each ManualTimerDriver enters the list when constructed and leaves it when destroyed,
 * which lets tickAll reach drivers it does not own.
 */
#include "platform/TimerDriver.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Platform {
namespace {

std::mutex& factoryMutex()
{
    static std::mutex m;
    return m;
}

TimerDriverFactory& installedFactory()
{
    static TimerDriverFactory factory;
    return factory;
}

// Live manual drivers, so tickAll can reach drivers owned deep inside engines.
std::recursive_mutex& registryMutex()
{
    // Recursive because tickAll holds it while callbacks run, and a callback that creates or
    // destroys a manual driver locks it again on the same thread.
    static std::recursive_mutex m;
    return m;
}

std::vector<ManualTimerDriver*>& registry()
{
    static std::vector<ManualTimerDriver*> drivers;
    return drivers;
}

} // namespace

void setTimerDriverFactory(TimerDriverFactory factory)
{
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

std::unique_ptr<TimerDriver> createTimerDriver()
{
    // The factory runs on a copy outside the lock, so it may call setTimerDriverFactory itself. A
    // factory that returns null falls through to the manual driver.
    TimerDriverFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = installedFactory();
    }
    if (factory)
        if (auto driver = factory())
            return driver;
    return std::make_unique<ManualTimerDriver>();
}

ManualTimerDriver::ManualTimerDriver()
{
    std::lock_guard lock(registryMutex());
    registry().push_back(this);
}

ManualTimerDriver::~ManualTimerDriver()
{
    std::lock_guard lock(registryMutex());
    auto& drivers = registry();
    drivers.erase(std::remove(drivers.begin(), drivers.end(), this), drivers.end());
}

void ManualTimerDriver::start(int intervalMs, std::function<void()> onTick)
{
    intervalMs_ = intervalMs;
    onTick_ = std::move(onTick);
}

void ManualTimerDriver::stop()
{
    // The callback alone marks a driver as running; intervalMs_ keeps its last value.
    onTick_ = nullptr;
}

bool ManualTimerDriver::isRunning() const
{
    return static_cast<bool>(onTick_);
}

void ManualTimerDriver::tick()
{
    if (onTick_)
    {
        // A tick may stop or destroy this driver: run a copy of the callback.
        auto callback = onTick_;
        callback();
    }
}

void ManualTimerDriver::tickAll()
{
    std::lock_guard lock(registryMutex());
    // Iterates over a copy, since a callback that creates or destroys drivers changes the
    // registry; drivers created meanwhile wait for the next tickAll.
    const auto snapshot = registry();
    for (auto* driver : snapshot)
    {
        // A tick may have destroyed later drivers of the snapshot.
        const auto& live = registry();
        if (std::find(live.begin(), live.end(), driver) != live.end())
            driver->tick();
    }
}

int ManualTimerDriver::liveCount()
{
    std::lock_guard lock(registryMutex());
    return static_cast<int>(registry().size());
}

} // namespace Platform
