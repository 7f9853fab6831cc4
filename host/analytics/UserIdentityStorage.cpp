#include "host/analytics/UserIdentityStorage.h"

namespace Analytics::PostHog {

UserIdentityStorage::UserIdentityStorage(const juce::PropertySet& settings, const IdSource& newId)
    : properties(settings)
{
    // The copy would still point at the caller's fallback set, which may not outlive us.
    properties.setFallbackPropertySet(nullptr);

    if (properties.containsKey(opaqueIdKey))
    {
        opaqueId = properties.getValue(opaqueIdKey);
        if (opaqueId.isEmpty())
            opaqueId = newId();
    }
    else
    {
        opaqueId = newId();
        properties.setValue(opaqueIdKey, opaqueId);
    }
    userId = properties.getValue(userIdKey);
    userEmail = properties.getValue(userEmailKey);
}

void UserIdentityStorage::save()
{
    const juce::ScopedLock sl(lock);
    properties.setValue(opaqueIdKey, opaqueId);
    properties.setValue(userIdKey, userId);
    properties.setValue(userEmailKey, userEmail);
}

juce::PropertySet UserIdentityStorage::getProperties() const
{
    const juce::ScopedLock sl(lock);
    return properties;
}

} // namespace Analytics::PostHog
