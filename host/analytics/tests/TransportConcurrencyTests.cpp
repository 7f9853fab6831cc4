// Aborting the transport from another thread while a request waits for its answer.

#include "host/analytics/JuceHttpSession.h"
#include "host/analytics/testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using AnalyticsTest::LoopbackHttpServer;

TEST(JuceHttpSessionConcurrencyTest, AnAbortEndsTheRequestInFlightAndRefusesEveryLaterOne)
{
    LoopbackHttpServer server;
    server.setHandler([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply::silence(); });
    Analytics::JuceHttpSession transport;

    std::atomic<bool> delivered{true};
    std::thread reporting([&] { delivered = transport.post(juce::String(server.address()), {}, "{}"); });
    ASSERT_TRUE(server.waitForRequests(1));

    transport.abortRequests();
    reporting.join();

    EXPECT_FALSE(delivered.load());
    server.setHandler({});
    EXPECT_FALSE(transport.post(juce::String(server.address()), {}, "{}"));
    EXPECT_EQ(server.connections(), 1u);
}

} // namespace
