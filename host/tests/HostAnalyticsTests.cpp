// The hosting instance's usage reporter, end to end: real transport, a server on
// 127.0.0.1, and the service settings taken from the environment as in the product.

#include "host/analytics/ServiceSettings.h"
#include "host/analytics/testing/EventBodies.h"
#include "host/analytics/testing/LoopbackHttpServer.h"
#include "host/tests/HostTestSupport.h"
#include "platform/DataFolder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryFolder.h"

#include <set>

namespace {

using Analytics::ServiceSettings;
using AnalyticsTest::parseBody;
using TestSupport::ScopedEnvironment;

// dataFolder has to stay declared ahead of data, whose initialiser takes the folder's path.
// Members are built in declaration order and destroyed in reverse, so the environment override
// goes before the folder it points to.
class HostAnalyticsTest : public HostTest::HostAdapterTest
{
protected:
    /** The bodies the server received, in order. */
    std::vector<std::string> receivedBodies() const
    {
        std::vector<std::string> bodies;
        for (const auto& request : server.requests())
            bodies.push_back(request.body);
        return bodies;
    }

    // An empty data folder, so no configuration of the machine running the tests counts.
    TestSupport::TemporaryFolder dataFolder;
    ScopedEnvironment data{Platform::dataFolderEnvironmentVariable, dataFolder.path().c_str()};
    AnalyticsTest::LoopbackHttpServer server;
};

TEST_F(HostAnalyticsTest, AnInstanceReportsItsStartAndItsEndToTheConfiguredService)
{
    // Both settings are in place before create() and outlive the instance, so its start and its
    // end are reported under the same configuration.
    const ScopedEnvironment endpoint(ServiceSettings::endpointVariable, server.address().c_str());
    const ScopedEnvironment key(ServiceSettings::projectKeyVariable, "test-project-key");

    auto instance = create();
    ASSERT_NE(instance, nullptr);
    // Read now, because the instance is gone by the time the bodies are compared.
    const std::string wrapperType = juce::AudioProcessor::getWrapperTypeDescription(instance->wrapperType);
    // The three start events must have arrived before the instance goes. Nothing waits after the
    // reset, so the test also requires that session.ended has been delivered by the time
    // destruction returns.
    ASSERT_TRUE(server.waitForRequests(3));
    instance.reset();

    const auto bodies = receivedBodies();
    EXPECT_EQ(AnalyticsTest::eventNamesOf(bodies),
              (std::vector<std::string>{"session.started", "session.software_info", "session.platform_info",
                                        "session.ended"}));
    for (const auto& body : bodies)
    {
        const auto parsed = parseBody(body);
        EXPECT_EQ(parsed.at("api_key"), "test-project-key");
        EXPECT_EQ(parsed.at("properties").at("application"), "Vantor FX");
        EXPECT_EQ(parsed.at("properties").at("application_version"), "1.2.5");
        EXPECT_EQ(parsed.at("properties").at("application_sku"), "KWLM1");
        EXPECT_EQ(parsed.at("properties").at("build_type"), "release");
    }
    // Index 1 is session.software_info in the order checked above, and it exists because three
    // requests were waited for.
    EXPECT_EQ(parseBody(bodies[1]).at("properties").at("wrapper_type"), wrapperType);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.target, "/capture/");
}

TEST_F(HostAnalyticsTest, EveryInstanceReportsUnderItsOwnAnonymousIdAndSessionId)
{
    const ScopedEnvironment endpoint(ServiceSettings::endpointVariable, server.address().c_str());
    const ScopedEnvironment key(ServiceSettings::projectKeyVariable, "test-project-key");

    auto first = create();
    ASSERT_TRUE(server.waitForRequests(3));
    // The fixture's engine already serves the first instance, so the second gets one of its own.
    HostTest::RecordingEngine secondEngine;
    auto second = HostTest::hostFor(secondEngine);
    // The server's count is cumulative: three start events of the first instance plus three of the
    // second.
    ASSERT_TRUE(server.waitForRequests(6));
    first.reset();
    second.reset();

    // Sets fold repeated ids together. One id shared by both instances would leave a size of 1,
    // and an id made anew for each event would leave more than 2.
    std::set<std::string> distinctIds;
    std::set<std::string> sessionIds;
    for (const auto& body : receivedBodies())
    {
        const auto parsed = parseBody(body);
        distinctIds.insert(parsed.at("distinct_id").get<std::string>());
        sessionIds.insert(parsed.at("properties").at("$session_id").get<std::string>());
    }
    EXPECT_EQ(distinctIds.size(), 2u);
    EXPECT_EQ(sessionIds.size(), 2u);
}

TEST_F(HostAnalyticsTest, WithoutBothSettingsNothingLeavesTheProcess)
{
    struct Case
    {
        bool withEndpoint;
        bool withKey;
        const char* reason;
    };
    // The fourth combination, both settings present, is the first test's subject.
    const Case cases[] = {
        {false, false, "the default: nothing configured"},
        {true, false, "an endpoint without a project key"},
        {false, true, "a project key without an endpoint"},
    };
    for (const auto& c : cases)
    {
        // Null is passed for a setting the case leaves out.
        const ScopedEnvironment endpoint(ServiceSettings::endpointVariable,
                                         c.withEndpoint ? server.address().c_str() : nullptr);
        const ScopedEnvironment key(ServiceSettings::projectKeyVariable, c.withKey ? "test-project-key" : nullptr);
        auto instance = create();
        ASSERT_NE(instance, nullptr) << c.reason;
        instance.reset();
        // Connections are counted rather than requests, so one opened without sending anything
        // would fail too. Checking after the reset covers both the start and the end of the
        // instance.
        EXPECT_EQ(server.connections(), 0u) << c.reason;
    }
}

TEST_F(HostAnalyticsTest, TheDataFoldersConfigurationTurnsReportingOn)
{
    // The address is pasted between two raw string pieces without escaping, so it must hold no
    // quotes or backslashes. The file is written before create(), when the instance needs its
    // settings.
    dataFolder.write("config.json", R"({"analyticsEndpoint": ")" + server.address() +
                                        R"(", "analyticsProjectKey": "file-project-key"})");
    // With both variables null, the endpoint and the key can come from the file alone.
    const ScopedEnvironment endpoint(ServiceSettings::endpointVariable, nullptr);
    const ScopedEnvironment key(ServiceSettings::projectKeyVariable, nullptr);

    auto instance = create();
    // One request is enough here, since just the first body's key is checked.
    ASSERT_TRUE(server.waitForRequests(1));
    instance.reset();

    EXPECT_EQ(parseBody(server.requests()[0].body).at("api_key"), "file-project-key");
}

} // namespace
