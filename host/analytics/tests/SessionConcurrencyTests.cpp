// The session's queue and its reporting thread, over a recording transport and a
// manual clock: nothing leaves the process and nothing waits for real time to pass
// except the short reporting periods some cases ask for.

#include "host/analytics/PostHogSession.h"
#include "host/analytics/testing/EventBodies.h"
#include "host/analytics/testing/ManualClock.h"
#include "host/analytics/testing/RecordingTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using Analytics::Event;
using Analytics::PostHog::Session;
using AnalyticsTest::eventNamesOf;
using AnalyticsTest::parseBody;

// An identity that counts how often it is saved.
class CountingIdentity final : public Analytics::PostHog::UserIdentity
{
public:
    CountingIdentity() : UserIdentity("anon-0", {}, {}) {}
    void save() override { ++saves; }
    std::atomic<int> saves{0};
};

class SessionTest : public testing::Test
{
protected:
    std::unique_ptr<Session> makeSession(int reportingPeriodMs = 10000)
    {
        auto services = AnalyticsTest::servicesFor(clock, reportingPeriodMs);
        return std::make_unique<Session>(AnalyticsTest::exampleConfiguration(), identity, transport, service, services);
    }

    /** Queues a marker and waits until it and everything before it was delivered. */
    void deliverUpToMarker(Session& session, std::size_t deliveredBefore)
    {
        session.track(Event("marker"));
        ASSERT_TRUE(transport.waitForDeliveries(deliveredBefore + 1));
    }

    /** The delivered events other than markers, by name. */
    std::vector<std::string> deliveredNames() const
    {
        std::vector<std::string> names;
        for (const auto& name : eventNamesOf(transport.deliveredBodies()))
            if (name != "marker")
                names.push_back(name);
        return names;
    }

    AnalyticsTest::ManualClock clock;
    AnalyticsTest::RecordingTransport transport;
    CountingIdentity identity;
    Analytics::ServiceSettings service{"https://events.invalid/capture/", "project-key"};
};

TEST_F(SessionTest, EventsAreDeliveredInTheOrderTheyWereQueued)
{
    auto session = makeSession();
    session->sessionEvent(true);
    session->track(Event("session.software_info"));
    session->reportError("disk full", false);
    session->sessionEvent(false);

    ASSERT_TRUE(transport.waitForDeliveries(4));
    EXPECT_EQ(eventNamesOf(transport.deliveredBodies()),
              (std::vector<std::string>{"session.started", "session.software_info", "error", "session.ended"}));
    const auto error = parseBody(transport.deliveredBodies()[2]).at("properties");
    EXPECT_EQ(error.at("description"), "disk full");
    EXPECT_EQ(error.at("isFatal"), "false");
}

TEST_F(SessionTest, WithNinetyNineQueuedANewEventIsAcceptedAndWithAHundredItIsDropped)
{
    transport.setDelivering(false);
    auto session = makeSession();
    for (int i = 0; i < 99; ++i)
        session->track(Event("queued-" + juce::String(i)));
    session->track(Event("hundredth"));
    session->track(Event("dropped"));

    transport.setDelivering(true);
    // Queueing wakes the thread even when the event is dropped.
    session->track(Event("dropped too"));
    ASSERT_TRUE(transport.waitForDeliveries(Session::maxQueuedEvents));
    session.reset();

    const auto names = eventNamesOf(transport.deliveredBodies());
    ASSERT_EQ(names.size(), Session::maxQueuedEvents);
    EXPECT_EQ(names.front(), "queued-0");
    EXPECT_EQ(names[98], "queued-98");
    EXPECT_EQ(names.back(), "hundredth");
}

TEST_F(SessionTest, EventsWaitingForAnUnreachableServiceGoOutInOrderOnceItAnswers)
{
    transport.setDelivering(false);
    auto session = makeSession();
    session->track(Event("first"));
    session->track(Event("second"));
    ASSERT_TRUE(transport.waitForAttempts(1));

    transport.setDelivering(true);
    session->track(Event("third"));

    ASSERT_TRUE(transport.waitForDeliveries(3));
    EXPECT_EQ(eventNamesOf(transport.deliveredBodies()), (std::vector<std::string>{"first", "second", "third"}));
    // A failure stops the drain at the front: only the first event was ever refused.
    for (const auto& attempt : transport.posts())
    {
        if (!attempt.delivered)
        {
            EXPECT_EQ(parseBody(attempt.body).at("event"), "first");
        }
    }
}

TEST_F(SessionTest, TheThreadWakesOnItsOwnEveryPeriodToRetry)
{
    transport.setDelivering(false);
    auto session = makeSession(5);
    session->track(Event("retried"));

    // One wake-up came from queueing; the others can only come from the period.
    ASSERT_TRUE(transport.waitForAttempts(3));
    transport.setDelivering(true);
    ASSERT_TRUE(transport.waitForDeliveries(1));
}

TEST_F(SessionTest, AnEventWhoseTextIsNotUtf8IsDroppedAndTheQueueMovesOn)
{
    auto session = makeSession();
    Event broken("broken");
    broken.properties.set("host_name", juce::String::charToString(static_cast<juce::juce_wchar>(0xDC00)));
    session->track(broken);
    session->track(Event("after"));

    ASSERT_TRUE(transport.waitForDeliveries(1));
    session.reset();
    EXPECT_EQ(eventNamesOf(transport.deliveredBodies()), (std::vector<std::string>{"after"}));
}

TEST_F(SessionTest, EngineModeChangesQueueAChangeThenAPageViewAndNoModeQueuesNothing)
{
    clock.set(10000);
    auto session = makeSession();
    auto setMode = [&](const char* mode) {
        session->engineMode = juce::String(mode);
        // Value listeners are called from the message loop; the test delivers at once.
        session->engineMode.getValueSource().sendChangeMessage(true);
    };

    clock.set(10400);
    setMode("No Mode");
    setMode("");
    clock.set(10700);
    setMode("Mastering");
    clock.set(11000);
    setMode("No Mode");
    clock.set(11250);
    setMode("Mixing");
    deliverUpToMarker(*session, 4);

    const auto bodies = transport.deliveredBodies();
    EXPECT_EQ(deliveredNames(),
              (std::vector<std::string>{"engine_mode.changed", "$pageview", "engine_mode.changed", "$pageview"}));
    const auto first = parseBody(bodies[0]).at("properties");
    EXPECT_EQ(first.at("new_mode"), "Mastering");
    EXPECT_EQ(first.at("previous_mode"), "");
    EXPECT_EQ(first.at("previous_duration"), "700") << "counted from construction; no mode left it running";
    EXPECT_EQ(parseBody(bodies[1]).at("properties").at("$current_url"), "Mastering");
    EXPECT_EQ(parseBody(bodies[2]).at("properties").at("previous_duration"), "550");
    EXPECT_EQ(parseBody(bodies[3]).at("properties").at("$current_url"), "Mixing");
}

TEST_F(SessionTest, IdentifyAttachesTheUserSavesAndQueuesIdentify)
{
    auto session = makeSession();
    session->identify("user-7", "seven@example.invalid");
    ASSERT_TRUE(transport.waitForDeliveries(1));

    const auto body = parseBody(transport.deliveredBodies()[0]);
    EXPECT_EQ(body.at("event"), "$identify");
    EXPECT_EQ(body.at("distinct_id"), "user-7");
    EXPECT_EQ(body.at("properties").at("$anon_distinct_id"), "anon-0");
    EXPECT_EQ(body.at("properties").at("email"), "seven@example.invalid");
    EXPECT_EQ(identity.saves.load(), 1);
}

TEST_F(SessionTest, ResettingTheIdentityStartsANewAnonymousIdAndQueuesNothing)
{
    auto session = makeSession();
    identity.attachUser("user-7", "seven@example.invalid");
    const auto before = session->getOpaqueId();

    session->resetIdentity();
    deliverUpToMarker(*session, 0);

    EXPECT_NE(session->getOpaqueId(), before);
    EXPECT_TRUE(identity.getUserId().isEmpty());
    EXPECT_TRUE(identity.getUserEmail().isEmpty());
    EXPECT_EQ(identity.saves.load(), 1);
    EXPECT_TRUE(deliveredNames().empty());
    EXPECT_EQ(parseBody(transport.deliveredBodies()[0]).at("distinct_id"), session->getOpaqueId().toStdString());
}

TEST_F(SessionTest, DestructionDeliversWhatWasQueuedBeforeIt)
{
    auto session = makeSession();
    deliverUpToMarker(*session, 0);

    session->sessionEvent(false);
    session.reset();

    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"session.ended"}));
    EXPECT_FALSE(transport.wasAborted());
}

TEST_F(SessionTest, AShutdownThatOutlivesItsBudgetAbortsTheTransferInsteadOfKillingTheThread)
{
    auto session = makeSession();
    transport.setHoldingUntilAborted(true);
    session->sessionEvent(false);
    ASSERT_TRUE(transport.waitForAttempts(1));

    // Every read of the clock moves it on, so the budget runs out without real waiting.
    clock.setStep(250);
    session.reset();

    EXPECT_TRUE(transport.wasAborted());
    EXPECT_TRUE(transport.deliveredBodies().empty());
}

} // namespace
