#pragma once

#include "host/analytics/Event.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Analytics {

// What the rest of the system sees of usage reporting: events are handed over and
// delivered in the background, so no caller ever waits for the network.
class Session
{
public:
    virtual ~Session() = default;

    /** Queues "session.started" (true) or "session.ended" (false). */
    virtual void sessionEvent(bool started) = 0;

    /** Queues a copy of the event. */
    virtual void track(const Event& event) = 0;

    /** Queues "error" with the description and whether it was fatal. */
    virtual void reportError(const juce::String& description, bool isFatal) = 0;

    /** Attaches a signed-in user, or detaches the user when userId is empty. */
    virtual void identify(const juce::String& userId, const juce::String& email) = 0;

    /** Detaches the user and starts over under a new anonymous id. */
    virtual void resetIdentity();

    /** The anonymous id events are attributed to without a user. */
    virtual juce::String getOpaqueId() const = 0;

    /** The engine's mode as a text; setting it (on the message thread) reports a change of mode. */
    juce::Value engineMode{juce::var(juce::String())};
};

} // namespace Analytics
