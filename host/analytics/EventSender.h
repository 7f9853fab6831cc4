#pragma once

#include "host/analytics/ConfigurationTexts.h"
#include "host/analytics/Event.h"
#include "host/analytics/HttpSession.h"
#include "host/analytics/ServiceSettings.h"
#include "host/analytics/SessionServices.h"
#include "host/analytics/UserIdentity.h"

#include <optional>

namespace Analytics::PostHog {

// Stamps each event with the identity, the session id and the time since the previous
// attempt, writes it as the service's JSON body and posts it. One sender per session;
// its session id stays the same for the sender's whole life.
//
// Threads: send runs on the session's reporting thread only.
class EventSender
{
public:
    /** What became of one event. */
    enum class Outcome
    {
        delivered,  // the service took it
        failed,     // not delivered: try again later
        unencodable // a text is not valid UTF-8: no body can be written, so it is dropped
    };

    /** The transport and the identity are not owned and must outlive the sender. */
    EventSender(const ConfigurationTexts& configuration, UserIdentity& identity, HttpSession& transport,
                const ServiceSettings& service, const SessionServices& services);

    /** Posts one event; the interval base moves to now whatever the outcome. */
    Outcome send(const Event& event);

    /**
     * The JSON text posted for an event: "api_key", "distinct_id", "event" and
     * "properties" (the standard properties, then the event's own, which replace a
     * standard one of the same key); keys in byte order, indented by four. Nullopt when a
     * text is not valid UTF-8.
     */
    std::optional<juce::String> makeEventBody(const juce::String& distinctId, const Event& event,
                                              juce::int32 msecsSinceLastEvent) const;

    /** The id shared by every event of this sender. */
    const juce::String& getSessionId() const noexcept { return sessionId; }

    /** The header lines of every post. */
    static constexpr const char* headers = "Content-Type: application/json\n";

private:
    const ConfigurationTexts configuration;
    UserIdentity& identity;
    HttpSession& transport;
    const ServiceSettings service;
    const MillisecondCounter millisecondCounter;
    const juce::String sessionId;
    juce::uint32 lastAttemptTime;
};

} // namespace Analytics::PostHog
