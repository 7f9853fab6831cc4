#pragma once

#include <functional>
#include <memory>

namespace Platform {

// What drives an engine instance's main timer: a message-thread timer in the
// product, a manually ticked one in tests and in the offline renderer.
class TimerDriver
{
public:
    virtual ~TimerDriver() = default;

    /** Starts calling onTick every intervalMs milliseconds on the UI thread. */
    virtual void start(int intervalMs, std::function<void()> onTick) = 0;

    /** Stops the ticks; no call of onTick begins after this returns. */
    virtual void stop() = 0;

    /** True between start and stop. */
    virtual bool isRunning() const = 0;
};

using TimerDriverFactory = std::function<std::unique_ptr<TimerDriver>()>;

/** Installs the factory that createTimerDriver uses; an empty one restores the manual driver. */
void setTimerDriverFactory(TimerDriverFactory factory);

/** A new driver from the installed factory (a ManualTimerDriver by default). */
std::unique_ptr<TimerDriver> createTimerDriver();

// A driver that ticks only when told to. Every running manual driver of the process
// can be ticked at once with tickAll, which is how tests and the offline renderer
// advance time.
class ManualTimerDriver : public TimerDriver
{
public:
    ManualTimerDriver();
    ~ManualTimerDriver() override;

    void start(int intervalMs, std::function<void()> onTick) override;
    void stop() override;
    bool isRunning() const override;

    /** The interval given to start, 0 before. */
    int intervalMs() const noexcept { return intervalMs_; }

    /** Runs one tick of this driver when it is running. */
    void tick();

    /** Ticks every running manual driver once, oldest first. */
    static void tickAll();

    /** The number of manual drivers alive (tests). */
    static int liveCount();

private:
    int intervalMs_ = 0;
    std::function<void()> onTick_;
};

} // namespace Platform
