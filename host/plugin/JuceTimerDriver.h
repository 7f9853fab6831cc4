#pragma once

#include "host/adapter/ZNTVSTPluginInstance.h"
#include "platform/TimerDriver.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Znt {

// What drives the engine's main timers inside the bundle: a timer of the host
// framework's message thread, so pending state, queued calls, the idle call and
// script timers run on the UI thread as they do in any host.
class JuceTimerDriver final : public Platform::TimerDriver, private juce::Timer
{
public:
    ~JuceTimerDriver() override { stopTimer(); }

    void start(int intervalMs, std::function<void()> onTick) override
    {
        tick = std::move(onTick);
        startTimer(intervalMs);
    }

    void stop() override { stopTimer(); }

    bool isRunning() const override { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        // While the host's thread is inside an engine, this tick waits for the next one.
        const juce::ScopedTryLock engineCall(juce::ZNTVSTPluginInstance::getEngineCallLock());
        if (tick && engineCall.isLocked())
            tick();
    }

    std::function<void()> tick;
};

} // namespace Znt
