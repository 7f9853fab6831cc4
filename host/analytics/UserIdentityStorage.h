#pragma once

#include "host/analytics/SessionServices.h"
#include "host/analytics/UserIdentity.h"

namespace Analytics::PostHog {

// The identity kept in a property set under the "AnalyticsSettings.PostHog." keys. The
// storage owns its copy of the set: the caller's set may die right after construction
// (the hosting instance passes one that lives only while its constructor runs).
class UserIdentityStorage final : public UserIdentity
{
public:
    static constexpr const char* opaqueIdKey = "AnalyticsSettings.PostHog.opaqueId";
    static constexpr const char* userIdKey = "AnalyticsSettings.PostHog.userId";
    static constexpr const char* userEmailKey = "AnalyticsSettings.PostHog.userEmail";

    /**
     * Reads the identity from a copy of settings. A set without an anonymous id gets a
     * new one written into the copy; a set whose id is empty gets a new one for this run
     * only.
     */
    UserIdentityStorage(const juce::PropertySet& settings, const IdSource& newId);

    /** Writes the three texts into the owned set. */
    void save() override;

    /** A copy of the owned set, for a caller that keeps the identity between runs. */
    juce::PropertySet getProperties() const;

private:
    juce::PropertySet properties;
};

} // namespace Analytics::PostHog
