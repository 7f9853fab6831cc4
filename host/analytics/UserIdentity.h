#pragma once

#include <juce_core/juce_core.h>

namespace Analytics::PostHog {

// Who events are attributed to: an anonymous random id, and a signed-in user once one
// is attached. Events go out under the user id when there is one, else the anonymous id.
//
// Threads: the reporting thread reads the distinct id for every event while a caller of
// the session's identity operations may replace the texts; every access takes the lock.
class UserIdentity
{
public:
    UserIdentity() = default;
    UserIdentity(juce::String opaqueId, juce::String userId, juce::String userEmail);
    virtual ~UserIdentity() = default;

    /** Stores the texts where they outlive the process; nothing in this class. */
    virtual void save() {}

    /** The anonymous id. */
    juce::String getOpaqueId() const;

    /** The signed-in user's id, empty without one. */
    juce::String getUserId() const;

    /** The signed-in user's e-mail, empty without one. */
    juce::String getUserEmail() const;

    /** The id events are sent under: the user id when set, else the anonymous id. */
    juce::String getDistinctId() const;

    /** Attaches a user (the anonymous id stays, so the service can join the two). */
    void attachUser(const juce::String& userId, const juce::String& email);

    /** Detaches the user and starts over under a new anonymous id. */
    void detachUser(const juce::String& newOpaqueId);

    UserIdentity(const UserIdentity&) = delete;
    UserIdentity& operator=(const UserIdentity&) = delete;

protected:
    mutable juce::CriticalSection lock;
    juce::String opaqueId;
    juce::String userId;
    juce::String userEmail;
};

} // namespace Analytics::PostHog
