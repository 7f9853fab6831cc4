// Where events may go: the settings that turn reporting on, and the origins the project
// key may travel to.

#include "host/analytics/EndpointOrigin.h"
#include "host/analytics/ServiceSettings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Analytics::EndpointOrigin;
using Analytics::ServiceSettings;
using TestSupport::ScopedEnvironment;

TEST(ServiceSettingsTest, ReportingIsOnOnlyWithAKeyAndAnEndpointThatMayCarryIt)
{
    struct Case
    {
        const char* endpoint;
        const char* key;
        bool enabled;
        const char* reason;
    };
    const Case cases[] = {
        {"", "", false, "the default: nothing configured"},
        {"https://events.example.com/capture/", "", false, "no key"},
        {"", "key", false, "no endpoint"},
        {"https://events.example.com/capture/", "key", true, "https to any host"},
        {"HTTPS://Events.Example.com:8443/i/v0/e/", "key", true, "scheme and port written any way"},
        {"http://127.0.0.1:8000/capture/", "key", true, "http to this machine"},
        {"http://localhost/capture/", "key", true, "http to localhost"},
        {"http://[::1]:8000/capture/", "key", true, "http to the IPv6 loopback"},
        {"http://events.example.com/capture/", "key", false, "http would carry the key in the clear"},
        {"http://127.0.0.1.example.com/", "key", false, "a host that only begins like the loopback"},
        {"http://127.0.0.1@events.example.com/", "key", false, "user information hiding the real host"},
        {"ftp://events.example.com/", "key", false, "not http"},
        {"events.example.com/capture/", "key", false, "no scheme"},
        {"https://events.example.com:99999/", "key", false, "a port out of range"},
        {"https:///capture/", "key", false, "no host"},
        {"https://events.example.com/ capture/", "key", false, "white space in the address"},
    };
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    for (const auto& c : cases)
        EXPECT_EQ((ServiceSettings{c.endpoint, c.key}.isEnabled()), c.enabled) << c.reason;
}

// Starts each test with neither variable set, so values from the surrounding environment cannot
// win over the config.json a test writes into its own temporary folder.
class ServiceSettingsReadTest : public testing::Test
{
protected:
    TestSupport::TemporaryFolder folder;
    ScopedEnvironment endpoint{ServiceSettings::endpointVariable, nullptr};
    ScopedEnvironment key{ServiceSettings::projectKeyVariable, nullptr};
};

TEST_F(ServiceSettingsReadTest, NothingConfiguredReadsAsEmptyAndCreatesNoFile)
{
    const auto settings = ServiceSettings::read(folder.path().string());

    EXPECT_TRUE(settings.endpoint.isEmpty());
    EXPECT_TRUE(settings.projectKey.isEmpty());
    // Reading has no side effect on the folder: a missing configuration is not replaced by a
    // default one.
    EXPECT_FALSE(std::filesystem::exists(folder.file("config.json")));
}

TEST_F(ServiceSettingsReadTest, TheDataFoldersConfigurationHoldsTheSettings)
{
    // The "scaling" member has nothing to do with analytics and must not disturb the reading of
    // the two that do.
    folder.write("config.json",
                 R"({"scaling": "1.0", "analyticsEndpoint": "https://events.example.com/capture/",
                     "analyticsProjectKey": "from-file"})");

    const auto settings = ServiceSettings::read(folder.path().string());

    EXPECT_EQ(settings.endpoint, "https://events.example.com/capture/");
    EXPECT_EQ(settings.projectKey, "from-file");
}

TEST_F(ServiceSettingsReadTest, EachEnvironmentVariableWinsOverItsConfigurationMember)
{
    folder.write("config.json",
                 R"({"analyticsEndpoint": "https://file.example.com/", "analyticsProjectKey": "from-file"})");
    // Overrides the endpoint alone. The key still has to come from the file, so the two settings
    // are resolved one by one and a variable does not switch the whole file off.
    const ScopedEnvironment fromEnvironment(ServiceSettings::endpointVariable, "https://env.example.com/");

    const auto settings = ServiceSettings::read(folder.path().string());

    EXPECT_EQ(settings.endpoint, "https://env.example.com/");
    EXPECT_EQ(settings.projectKey, "from-file");
}

TEST_F(ServiceSettingsReadTest, AMemberOfAnotherKindOrABrokenFileCountsAsUnset)
{
    struct Case
    {
        const char* file;
        const char* reason;
    };
    // A number or boolean is not converted, so 7 does not become the endpoint "7". The second file
    // contains a complete endpoint but lacks its closing brace, and nothing from a file that fails
    // to parse may be used.
    const Case cases[] = {
        {R"({"analyticsEndpoint": 7, "analyticsProjectKey": true})", "members that are no texts"},
        {R"({"analyticsEndpoint": "https://events.example.com/")", "a file cut short"},
        {R"(["https://events.example.com/", "key"])", "no object"},
    };
    for (const auto& c : cases)
    {
        // Replaces the previous case's file, so each read has to look at the file again.
        folder.write("config.json", c.file);
        const auto settings = ServiceSettings::read(folder.path().string());
        EXPECT_TRUE(settings.endpoint.isEmpty()) << c.reason;
        EXPECT_TRUE(settings.projectKey.isEmpty()) << c.reason;
    }
}

TEST(EndpointOriginTest, ARedirectIsFollowedOnlyOnTheSameSchemeHostAndPort)
{
    // The path and the query matter for relative locations: "next" replaces the last segment
    // "batch" and drops "?v=1", giving "/capture/next".
    const juce::String current = "https://events.example.com/capture/batch?v=1";
    struct Case
    {
        const char* location;
        const char* expected; // null when the redirect is refused
        const char* reason;
    };
    const Case cases[] = {
        {"https://events.example.com/i/v0/e/", "https://events.example.com/i/v0/e/", "absolute, same origin"},
        {"https://EVENTS.example.com:443/e/", "https://EVENTS.example.com:443/e/", "same origin written otherwise"},
        {"/i/v0/e/", "https://events.example.com:443/i/v0/e/", "an absolute path"},
        {"next", "https://events.example.com:443/capture/next", "a path relative to the current one"},
        {"//events.example.com/e/", "https://events.example.com/e/", "scheme-relative, same host"},
        {"https://collector.example.net/e/", nullptr, "another host"},
        {"https://events.example.com:8443/e/", nullptr, "another port"},
        {"http://events.example.com/e/", nullptr, "a downgrade to http"},
        {"//collector.example.net/e/", nullptr, "scheme-relative to another host"},
        {"https://events.example.com@collector.example.net/", nullptr, "user information hiding another host"},
        {"", nullptr, "no location"},
    };
    const auto origin = EndpointOrigin::of(current);
    // Stops the test here, since the loop dereferences the optional.
    ASSERT_TRUE(origin.has_value());
    for (const auto& c : cases)
    {
        // The current address is passed along with the location because the origin covers just
        // scheme, host and port, and a relative location also needs the current path.
        const auto next = origin->followRedirect(current, c.location);
        // Where a target is expected, a refusal is compared as "(refused)", so it shows up as a
        // readable mismatch and the remaining rows still run.
        if (c.expected == nullptr)
            EXPECT_FALSE(next.has_value()) << c.reason;
        else
            EXPECT_EQ(next.value_or("(refused)"), c.expected) << c.reason;
    }
}

} // namespace
