// The body posted for each event, the time it reports since the previous attempt, and
// who it is attributed to.

#include "host/analytics/EventSender.h"
#include "host/analytics/testing/EventBodies.h"
#include "host/analytics/testing/ManualClock.h"
#include "host/analytics/testing/RecordingTransport.h"

#include <gtest/gtest.h>

namespace {

using Analytics::Event;
using Analytics::PostHog::EventSender;
using AnalyticsTest::parseBody;

// Gives each test a fresh sender setup that posts into a recording transport. The services read
// the clock through a reference, so the clock is declared first and destroyed last.
class EventSenderTest : public testing::Test
{
protected:
    // The first interval starts here, so a test that wants a certain start time sets the clock
    // before calling this.
    EventSender makeSender() { return EventSender(configuration, identity, transport, service, services); }

    /** The body of the last post, read back. */
    nlohmann::json lastBody() const
    {
        // Without any post the result is a null JSON value, on which at() throws, so a test that
        // expected a post fails instead of reading stale data.
        const auto posts = transport.posts();
        return posts.empty() ? nlohmann::json() : parseBody(posts.back().body);
    }

    AnalyticsTest::ManualClock clock;
    Analytics::SessionServices services = AnalyticsTest::servicesFor(clock);
    AnalyticsTest::RecordingTransport transport;
    Analytics::PostHog::UserIdentity identity{"anon-1", {}, {}};
    Analytics::ServiceSettings service{"https://events.invalid/capture/", "project-key"};
    Analytics::ConfigurationTexts configuration = AnalyticsTest::exampleConfiguration();
};

TEST_F(EventSenderTest, TheBodyIsFourMembersInByteOrderIndentedByFour)
{
    auto sender = makeSender();
    Event event("session.software_info");
    event.properties.set("wrapper_type", "VST3");
    event.properties.set("host_name", "Bitwig");

    // The interval is passed in directly, so the 250 in the body does not depend on the clock, and
    // nothing is posted.
    const auto body = sender.makeEventBody("anon-1", event, 250);

    ASSERT_TRUE(body.has_value());
    // The whole text is compared, so key order and indentation count too. "$" sorts before the
    // letters, which puts "$lib" first, and "host_name" comes before "wrapper_type" although it
    // was set after it.
    EXPECT_EQ(body->toStdString(), R"({
    "api_key": "project-key",
    "distinct_id": "anon-1",
    "event": "session.software_info",
    "properties": {
        "$lib": "desktop",
        "$session_id": "id-1",
        "application": "Vantor FX",
        "application_sku": "KWLM1",
        "application_version": "1.2.5",
        "build_type": "release",
        "device": "",
        "device_code": "",
        "host_name": "Bitwig",
        "msecs_since_last_event": 250,
        "namespace": "plugins",
        "platform": "Linux",
        "platform_verion": "6.1.0.0",
        "wrapper_type": "VST3"
    }
})");
}

TEST_F(EventSenderTest, SendPostsTheBodyToTheEndpointAsJson)
{
    auto sender = makeSender();

    EXPECT_EQ(sender.send(Event("session.started")), EventSender::Outcome::delivered);

    const auto posts = transport.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].address, "https://events.invalid/capture/");
    EXPECT_EQ(posts[0].headers, "Content-Type: application/json\n");
    EXPECT_EQ(parseBody(posts[0].body).at("event"), "session.started");
}

TEST_F(EventSenderTest, AnEventWithoutPropertiesStillCarriesTheTwelveStandardOnes)
{
    auto sender = makeSender();
    sender.send(Event("session.started"));

    const auto properties = lastBody().at("properties");
    // The complete body in the first test has 14 properties; two of them, host_name and
    // wrapper_type, were set by the event, which leaves 12.
    EXPECT_EQ(properties.size(), 12u);
    for (const char* name : Analytics::configurationPropertyNames)
        EXPECT_TRUE(properties.contains(name)) << name;
    EXPECT_TRUE(properties.contains("$session_id"));
    // The interval has to be a JSON number and not a quoted text.
    EXPECT_TRUE(properties.at("msecs_since_last_event").is_number_integer());
}

TEST_F(EventSenderTest, AnEventsOwnLibReplacesTheConfiguredOneInThatEventOnly)
{
    auto sender = makeSender();
    Event own("custom");
    own.properties.set("$lib", "script");
    sender.send(own);
    EXPECT_EQ(lastBody().at("properties").at("$lib"), "script");

    // A second event from the same sender shows that the override was not written into the
    // configuration the events share.
    sender.send(Event("plain"));
    EXPECT_EQ(lastBody().at("properties").at("$lib"), "desktop");
}

TEST_F(EventSenderTest, IntervalsRunFromConstructionThenFromEveryAttemptEvenAFailedOne)
{
    // Set before the sender exists, so the first interval is 6200 - 5000 = 1200.
    clock.set(5000);
    auto sender = makeSender();

    clock.advance(1200);
    sender.send(Event("first"));
    EXPECT_EQ(lastBody().at("properties").at("msecs_since_last_event"), 1200);

    transport.setDelivering(false);
    clock.advance(300);
    EXPECT_EQ(sender.send(Event("second")), EventSender::Outcome::failed);

    transport.setDelivering(true);
    // The failed attempt was made at 6500 and this one is made at 6540, giving 40. Had only
    // deliveries restarted the interval, it would be 340.
    clock.advance(40);
    sender.send(Event("second"));
    EXPECT_EQ(lastBody().at("properties").at("msecs_since_last_event"), 40);
}

TEST_F(EventSenderTest, TheIntervalSurvivesTheCounterWrappingAround)
{
    clock.set(0xFFFFFF00u);
    auto sender = makeSender();
    // The 32-bit counter passes its maximum: 0xFFFFFF00 + 0x200 wraps to 0x100. The unsigned
    // difference 0x100 - 0xFFFFFF00 wraps as well and gives 0x200, so the sender needs no special
    // case as long as it subtracts in 32 unsigned bits.
    clock.advance(0x200);
    sender.send(Event("after the wrap"));
    EXPECT_EQ(lastBody().at("properties").at("msecs_since_last_event"), 0x200);
}

TEST_F(EventSenderTest, EventsGoOutUnderTheUserIdOnceOneIsAttached)
{
    auto sender = makeSender();
    sender.send(Event("anonymous"));
    EXPECT_EQ(lastBody().at("distinct_id"), "anon-1");

    // Attached after the sender was built, so the sender has to look up the distinct id for each
    // event instead of keeping the one it started with.
    identity.attachUser("user-7", "seven@example.invalid");
    sender.send(Event("signed in"));
    EXPECT_EQ(lastBody().at("distinct_id"), "user-7");
}

TEST_F(EventSenderTest, EveryEventOfASenderCarriesTheSameSessionId)
{
    auto sender = makeSender();
    sender.send(Event("one"));
    const auto first = lastBody().at("properties").at("$session_id");
    sender.send(Event("two"));
    // The id source gives a new value on each call, so an id fetched per event would differ here.
    EXPECT_EQ(lastBody().at("properties").at("$session_id"), first);
    EXPECT_EQ(first, sender.getSessionId().toStdString());
}

TEST_F(EventSenderTest, TextOutsideAsciiIsWrittenAsItsUtf8Bytes)
{
    auto sender = makeSender();
    Event event("session.platform_info");
    // The literal is split after \xa7 because a hex escape takes every hex digit that follows, and
    // the "a" of "ais" would become part of it.
    event.properties.set("language", juce::String(juce::CharPointer_UTF8("fran\xc3\xa7"
                                                                         "ais")));
    sender.send(event);

    const std::string body = transport.posts().back().body;
    EXPECT_NE(body.find("\"fran\xc3\xa7"
                        "ais\""),
              std::string::npos)
        << body;
}

TEST_F(EventSenderTest, AnEventWhoseTextIsNotUtf8IsDroppedWithoutAPost)
{
    auto sender = makeSender();
    Event event("session.software_info");
    // A lone surrogate: JUCE stores it, but no valid UTF-8 can carry it.
    event.properties.set("host_name", juce::String::charToString(static_cast<juce::juce_wchar>(0xD800)));

    EXPECT_FALSE(sender.makeEventBody("anon-1", event, 0).has_value());
    // Reported apart from failed: the transport was never asked, and sending the same event again
    // could not succeed.
    EXPECT_EQ(sender.send(event), EventSender::Outcome::unencodable);
    EXPECT_TRUE(transport.posts().empty());
}

TEST(EventTest, TheSummaryListsTheNameAndEveryPropertyOnOneLine)
{
    Event event("error");
    event.properties.set("description", "disk full");
    event.properties.set("isFatal", "false");
    // Each property is followed by a comma, the last one too, so the summary is text for reading
    // and does not parse as JSON.
    EXPECT_EQ(event.toSummaryText(),
              R"({  "name": "error",  "params": [    "description": "disk full",    "isFatal": "false",  ]})");
}

TEST(EventTest, SettingAKeyAgainInAnyCaseReplacesItsValueInPlace)
{
    Event event("e");
    event.properties.set("first", "1");
    event.properties.set("second", "2");
    // The key matches "first" without regard to case, so the size stays 2, and the entry keeps
    // both its position and its first spelling while the value becomes "3".
    event.properties.set("FIRST", "3");
    ASSERT_EQ(event.properties.size(), 2);
    EXPECT_EQ(event.properties.getAllKeys()[0], "first");
    EXPECT_EQ(event.properties.getAllValues()[0], "3");
}

} // namespace
