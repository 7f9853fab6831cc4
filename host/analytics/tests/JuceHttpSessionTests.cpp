// The transport over JUCE's web streams, against a server on 127.0.0.1.

#include "host/analytics/JuceHttpSession.h"
#include "host/analytics/testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using AnalyticsTest::LoopbackHttpServer;

constexpr const char* jsonHeader = "Content-Type: application/json\n";

// Each test gets its own server and transport, so request counts start at zero. The server is
// declared first and so outlives the transport.
class JuceHttpSessionTest : public testing::Test
{
protected:
    bool postTo(const std::string& address, const juce::String& body = "{}")
    {
        return transport.post(juce::String(address), jsonHeader, body);
    }

    LoopbackHttpServer server;
    Analytics::JuceHttpSession transport;
};

TEST_F(JuceHttpSessionTest, OnlyStatusesFrom200To299CountAsDelivered)
{
    struct Case
    {
        int status;
        bool delivered;
        const char* reason;
    };
    // The rows sit on both edges of the range: 199 and 200 at the lower end, 299 and 300 at the
    // upper. The 300 carries no location, so there is nothing to follow and it counts as a plain
    // failure.
    const Case cases[] = {
        {200, true, "OK"},
        {299, true, "the last success status"},
        {199, false, "an informational status is no answer"},
        {300, false, "a redirect without a place to go"},
        {404, false, "no such endpoint"},
        {500, false, "a failing service"},
    };
    for (const auto& c : cases)
    {
        // The handler refers to the current case, so it is replaced on each pass before the post
        // that needs it.
        server.setHandler(
            [&c](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply::withStatus(c.status); });
        EXPECT_EQ(postTo(server.address()), c.delivered) << c.status << ": " << c.reason;
    }
}

TEST_F(JuceHttpSessionTest, TheBodyArrivesAsItsUtf8BytesBehindTheJsonHeader)
{
    const juce::String body(
        juce::CharPointer_UTF8("{\"language\": \"fran\xc3\xa7"
                               "ais\"}"));

    // The query has to stay in the request target and must not move into the body, which is
    // compared whole below.
    ASSERT_TRUE(postTo(server.address("/capture/?v=2"), body));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/capture/?v=2");
    // Searched for instead of compared, since a request also carries headers such as Host.
    EXPECT_NE(requests[0].headers.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(requests[0].body,
              "{\"language\": \"fran\xc3\xa7"
              "ais\"}");
}

TEST_F(JuceHttpSessionTest, AnAddressNobodyListensOnIsNotDelivered)
{
    std::string closedAddress;
    {
        LoopbackHttpServer gone;
        // The address is copied out before the server is destroyed at the end of the block, so the
        // post goes to a port that was real but has no listener any more.
        closedAddress = gone.address();
    }
    EXPECT_FALSE(postTo(closedAddress));
}

TEST_F(JuceHttpSessionTest, ARedirectOnTheSameOriginIsFollowedWithTheSameBody)
{
    server.setHandler([](const LoopbackHttpServer::Request& request) {
        // Only the first target redirects, so a true result means that the second request was made
        // and answered with 200. Status 307 requires the method and body to be repeated unchanged.
        if (request.target == "/capture/")
            return LoopbackHttpServer::Reply::redirectTo(307, "/i/v0/e/");
        return LoopbackHttpServer::Reply::withStatus(200);
    });

    EXPECT_TRUE(postTo(server.address(), "{\"api_key\": \"project-key\"}"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/i/v0/e/");
    EXPECT_EQ(requests[1].body, "{\"api_key\": \"project-key\"}");
}

TEST_F(JuceHttpSessionTest, ARedirectToAnotherHostOrPortIsNotFollowedAndTheKeyStaysHome)
{
    // A running server, so a refused redirect is the transport's own decision and not the result
    // of a failed connection.
    LoopbackHttpServer elsewhere;
    const std::string port = std::to_string(elsewhere.port());
    struct Case
    {
        std::string location;
        const char* reason;
    };
    // Each location uses the second server's port, so following any of them would show in that
    // server's connection count.
    const Case cases[] = {
        {"http://localhost:" + port + "/capture/", "another host name"},
        {"http://127.0.0.1:" + port + "/capture/", "another port"},
        {"//localhost:" + port + "/capture/", "scheme-relative to another host"},
    };
    for (const auto& c : cases)
    {
        server.setHandler([&c](const LoopbackHttpServer::Request&) {
            return LoopbackHttpServer::Reply::redirectTo(302, c.location);
        });
        EXPECT_FALSE(postTo(server.address(), "{\"api_key\": \"project-key\"}")) << c.reason;
    }
    // Counts connections and not requests, so even one opened without sending anything fails the
    // test.
    EXPECT_EQ(elsewhere.connections(), 0u);
}

TEST_F(JuceHttpSessionTest, RedirectsStopAfterTheFifth)
{
    server.setHandler(
        [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply::redirectTo(308, "/capture/"); });

    EXPECT_FALSE(postTo(server.address()));
    // One request for the first post and one for each redirect followed. The last reply is yet
    // another redirect, so the post ends as not delivered.
    EXPECT_EQ(server.requests().size(), 1u + Analytics::JuceHttpSession::maxRedirects);
}

} // namespace
