#include "host/analytics/PostHogSession.h"

namespace Analytics::PostHog {
namespace {

// How often the destructor looks at the clock while the thread finishes.
constexpr int shutdownPollMs = 10;

} // namespace

Session::Session(const ConfigurationTexts& configuration, UserIdentity& identityToUse, HttpSession& transportToUse,
                 const ServiceSettings& service, const SessionServices& servicesToUse)
    : juce::Thread("reporting"), identity(identityToUse), transport(transportToUse), services(servicesToUse),
      sender(configuration, identity, transport, service, services), lastModeChangeTime(services.millisecondCounter())
{
    engineMode.addListener(this);
    startThread();
}

Session::~Session()
{
    engineMode.removeListener(this);

    // A woken thread delivers the queue before it looks at the exit request, so
    // "session.ended", queued just before, still goes out.
    signalThreadShouldExit();
    notify();
    const juce::uint32 start = services.millisecondCounter();
    while (!waitForThreadToExit(shutdownPollMs))
    {
        if (static_cast<juce::int32>(services.millisecondCounter() - start) >= services.shutdownBudgetMs)
        {
            // Past the budget: end the transfer in flight; every later send fails at once.
            transport.abortRequests();
            waitForThreadToExit(-1);
            break;
        }
    }
}

void Session::queueEvent(const Event& event)
{
    {
        const juce::ScopedLock sl(queueLock);
        if (queue.size() < maxQueuedEvents)
            queue.push_back(event);
    }
    notify();
}

void Session::sessionEvent(bool started)
{
    queueEvent(Event(started ? "session.started" : "session.ended"));
}

void Session::track(const Event& event)
{
    queueEvent(event);
}

void Session::reportError(const juce::String& description, bool isFatal)
{
    Event event("error");
    event.properties.set("description", description);
    event.properties.set("isFatal", isFatal ? "true" : "false");
    queueEvent(event);
}

void Session::identify(const juce::String& userId, const juce::String& email)
{
    if (userId.isEmpty())
    {
        identity.detachUser(services.newId());
        identity.save();
        return;
    }

    identity.attachUser(userId, email);
    identity.save();
    Event event("$identify");
    event.properties.set("$anon_distinct_id", identity.getOpaqueId());
    event.properties.set("email", identity.getUserEmail());
    queueEvent(event);
}

juce::String Session::getOpaqueId() const
{
    return identity.getOpaqueId();
}

void Session::run()
{
    // A session destroyed before its thread got going sends nothing.
    if (threadShouldExit())
        return;
    for (;;)
    {
        wait(services.reportingPeriodMs);
        deliverQueue();
        if (threadShouldExit())
            return;
    }
}

void Session::deliverQueue()
{
    for (;;)
    {
        Event front;
        {
            const juce::ScopedLock sl(queueLock);
            if (queue.empty())
                return;
            front = queue.front();
        }
        // Only this thread removes events, so the front is still the event just sent.
        if (sender.send(front) == EventSender::Outcome::failed)
            return;
        const juce::ScopedLock sl(queueLock);
        queue.pop_front();
    }
}

void Session::valueChanged(juce::Value& value)
{
    const juce::String mode = value.toString();
    if (mode.isEmpty() || mode == noMode)
        return;

    const juce::uint32 now = services.millisecondCounter();
    const juce::uint32 duration = now - lastModeChangeTime;
    lastModeChangeTime = now;

    Event changed("engine_mode.changed");
    changed.properties.set("new_mode", mode);
    changed.properties.set("previous_mode", {});
    changed.properties.set("previous_duration", juce::String(duration));
    queueEvent(changed);

    Event pageView("$pageview");
    pageView.properties.set("$current_url", mode);
    queueEvent(pageView);
}

} // namespace Analytics::PostHog
