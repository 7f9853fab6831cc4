#pragma once

#include "host/analytics/EventSender.h"
#include "host/analytics/Session.h"

#include <deque>

namespace Analytics::PostHog {

// A session that delivers to PostHog: a bounded first-in first-out queue of events and
// a thread, "reporting", that wakes every reporting period, or at once when an event is
// queued, and sends the queue in order. A failed send leaves its event at the front for
// the next wake-up.
//
// Threads: events may be queued from any thread (the queue is touched only under
// queueLock). Only the reporting thread sends and removes events, and it holds no lock
// while it sends. Engine-mode changes arrive on the message thread. The destructor asks
// the thread to finish, lets it deliver what is queued for at most the shutdown budget,
// then aborts the transfer in flight through the transport and waits for the thread to
// return: it is never killed.
class Session final : public Analytics::Session, private juce::Thread, private juce::Value::Listener
{
public:
    /** Events a queue holds at most; later ones are dropped until it drains. */
    static constexpr std::size_t maxQueuedEvents = 100;

    /** The mode text that means no mode is active. */
    static constexpr const char* noMode = "No Mode";

    /** The identity and the transport are not owned and must outlive the session. Starts the thread. */
    Session(const ConfigurationTexts& configuration, UserIdentity& identity, HttpSession& transport,
            const ServiceSettings& service, const SessionServices& services);

    /** Delivers what it can within the shutdown budget, then stops the thread. */
    ~Session() override;

    void sessionEvent(bool started) override;
    void track(const Event& event) override;
    void reportError(const juce::String& description, bool isFatal) override;
    void identify(const juce::String& userId, const juce::String& email) override;
    juce::String getOpaqueId() const override;

    /** The id every event of this session carries as "$session_id". */
    const juce::String& getSessionId() const noexcept { return sender.getSessionId(); }

private:
    void queueEvent(const Event& event);
    void run() override;
    void deliverQueue();
    void valueChanged(juce::Value& value) override;

    UserIdentity& identity;
    HttpSession& transport;
    const SessionServices services;
    EventSender sender;
    juce::CriticalSection queueLock;
    std::deque<Event> queue;
    juce::uint32 lastModeChangeTime;
};

} // namespace Analytics::PostHog
