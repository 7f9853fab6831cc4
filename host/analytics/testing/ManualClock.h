#pragma once

#include "host/analytics/SessionServices.h"

#include <atomic>
#include <memory>

namespace AnalyticsTest {

// A millisecond counter the test sets by hand. With a step, every read also moves it on
// by the step, so code that waits for time to pass sees it pass without real waiting.
class ManualClock
{
public:
    /** The counter's value (then moved on by the step). */
    juce::uint32 read() { return now.fetch_add(step.load()); }

    /** Sets the counter. */
    void set(juce::uint32 value) { now = value; }

    /** Moves the counter on. */
    void advance(juce::uint32 milliseconds) { now += milliseconds; }

    /** How far every read moves the counter on. */
    void setStep(juce::uint32 milliseconds) { step = milliseconds; }

private:
    std::atomic<juce::uint32> now{1000};
    std::atomic<juce::uint32> step{0};
};

/** Services over a manual clock, ids "id-1", "id-2"... and the given reporting period. */
inline Analytics::SessionServices servicesFor(ManualClock& clock, int reportingPeriodMs = 10000)
{
    auto counter = std::make_shared<std::atomic<int>>(0);
    Analytics::SessionServices services;
    services.millisecondCounter = [&clock] { return clock.read(); };
    services.newId = [counter] { return "id-" + juce::String(++*counter); };
    services.reportingPeriodMs = reportingPeriodMs;
    return services;
}

} // namespace AnalyticsTest
