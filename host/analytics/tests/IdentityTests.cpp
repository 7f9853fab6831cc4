// The identity read from, and kept in, a property set.

#include "host/analytics/UserIdentityStorage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Analytics::PostHog::UserIdentityStorage;

// Makes a source that returns the prefix with a rising number: "new-1", then "new-2". The counter
// is held by a shared pointer, so copies of the source continue one series instead of each
// starting again at 1.
Analytics::IdSource idsFrom(const char* prefix)
{
    auto counter = std::make_shared<int>(0);
    return [prefix, counter] { return juce::String(prefix) + juce::String(++*counter); };
}

TEST(UserIdentityStorageTest, TheAnonymousIdComesFromTheSetOrIsMadeNew)
{
    struct Case
    {
        const char* reason;
        bool hasKey;
        const char* stored;
        const char* expectedId;
        const char* expectedInSet; // what the owned set holds afterwards; null when the key stays absent
    };
    const Case cases[] = {
        {"an id kept from an earlier run is used", true, "kept-id", "kept-id", "kept-id"},
        {"a set without an id gets a new one written", false, "", "new-1", "new-1"},
        {"an empty id gives a new one for this run only", true, "", "new-1", ""},
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.hasKey)
            settings.setValue(UserIdentityStorage::opaqueIdKey, c.stored);

        // Each case gets its own set and its own id source, which is why a newly made id is
        // "new-1" in every row.
        const UserIdentityStorage identity(settings, idsFrom("new-"));

        EXPECT_EQ(identity.getOpaqueId(), c.expectedId) << c.reason;
        const auto kept = identity.getProperties();
        // Checked apart from the value, because getValue also returns an empty text for a key that
        // is absent.
        EXPECT_TRUE(kept.containsKey(UserIdentityStorage::opaqueIdKey)) << c.reason;
        EXPECT_EQ(kept.getValue(UserIdentityStorage::opaqueIdKey), c.expectedInSet) << c.reason;
    }
}

TEST(UserIdentityStorageTest, AStoredUserIsReadBack)
{
    juce::PropertySet settings;
    settings.setValue(UserIdentityStorage::opaqueIdKey, "anon");
    settings.setValue(UserIdentityStorage::userIdKey, "user-7");
    settings.setValue(UserIdentityStorage::userEmailKey, "seven@example.invalid");

    const UserIdentityStorage identity(settings, idsFrom("new-"));

    EXPECT_EQ(identity.getUserId(), "user-7");
    EXPECT_EQ(identity.getUserEmail(), "seven@example.invalid");
    // With both ids stored, the user id is the one events are attributed to, and "anon" is not
    // used for that.
    EXPECT_EQ(identity.getDistinctId(), "user-7");
}

TEST(UserIdentityStorageTest, TheStorageOutlivesTheSetItWasBuiltFrom)
{
    std::unique_ptr<UserIdentityStorage> identity;
    {
        juce::PropertySet shortLived;
        juce::PropertySet fallback;
        // A property set keeps only a plain pointer to its fallback, and both sets are gone at the
        // end of this block. The storage therefore needs its own copy of the values and must not
        // reach for the fallback in the calls below.
        shortLived.setFallbackPropertySet(&fallback);
        identity = std::make_unique<UserIdentityStorage>(shortLived, idsFrom("new-"));
    }

    identity->attachUser("user-7", "seven@example.invalid");
    // The properties are read only after save, which is the step that has to bring the attached
    // user into the owned set.
    identity->save();

    const auto kept = identity->getProperties();
    EXPECT_EQ(kept.getValue(UserIdentityStorage::userIdKey), "user-7");
    EXPECT_EQ(kept.getValue(UserIdentityStorage::userEmailKey), "seven@example.invalid");
}

TEST(UserIdentityStorageTest, ASavedIdentityComesBackInTheNextRun)
{
    juce::PropertySet firstRun;
    UserIdentityStorage first(firstRun, idsFrom("run-one-"));
    first.attachUser("user-7", "seven@example.invalid");
    first.save();

    // The second prefix differs so that a newly made id would show: it would be "run-two-1", while
    // the first run's id is "run-one-1".
    const UserIdentityStorage second(first.getProperties(), idsFrom("run-two-"));

    EXPECT_EQ(second.getOpaqueId(), first.getOpaqueId());
    EXPECT_EQ(second.getUserId(), "user-7");
}

} // namespace
