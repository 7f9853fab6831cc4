#include "host/analytics/UserIdentity.h"

namespace Analytics::PostHog {

UserIdentity::UserIdentity(juce::String opaque, juce::String user, juce::String email)
    : opaqueId(std::move(opaque)), userId(std::move(user)), userEmail(std::move(email))
{
}

juce::String UserIdentity::getOpaqueId() const
{
    const juce::ScopedLock sl(lock);
    return opaqueId;
}

juce::String UserIdentity::getUserId() const
{
    const juce::ScopedLock sl(lock);
    return userId;
}

juce::String UserIdentity::getUserEmail() const
{
    const juce::ScopedLock sl(lock);
    return userEmail;
}

juce::String UserIdentity::getDistinctId() const
{
    const juce::ScopedLock sl(lock);
    return userId.isNotEmpty() ? userId : opaqueId;
}

void UserIdentity::attachUser(const juce::String& user, const juce::String& email)
{
    const juce::ScopedLock sl(lock);
    userId = user;
    userEmail = email;
}

void UserIdentity::detachUser(const juce::String& newOpaqueId)
{
    const juce::ScopedLock sl(lock);
    opaqueId = newOpaqueId;
    userId = {};
    userEmail = {};
}

} // namespace Analytics::PostHog
