// The reporter of a hosting instance: what it reports when it starts and ends, and
// that it does nothing at all until the service settings are given.

#include "host/analytics/PluginReporter.h"
#include "host/analytics/testing/EventBodies.h"
#include "host/analytics/testing/ManualClock.h"
#include "host/analytics/testing/RecordingTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using Analytics::PluginReporter;
using AnalyticsTest::eventNamesOf;
using AnalyticsTest::parseBody;
using AnalyticsTest::RecordingTransport;

// Fixed facts, so the expected texts do not depend on the machine running the tests. The second
// display starts at x = 2560, directly to the right of the first, and the scales and densities are
// whole numbers that appear without decimals in the event.
Analytics::SystemFacts twoDisplayMachine()
{
    Analytics::SystemFacts facts;
    facts.hostName = "Bitwig Studio";
    facts.operatingSystemVersion = {6, 1, 0, 0};
    facts.displays = {{{0, 0, 2560, 1440}, 2.0, 218.0}, {{2560, 0, 1920, 1080}, 1.0, 96.0}};
    facts.language = "de-DE";
    facts.timeZone = "CET";
    facts.logicalCpus = 8;
    facts.physicalCpus = 4;
    facts.cpuSpeedMegahertz = 3600;
    facts.cpuVendor = "GenuineIntel";
    facts.cpuModel = "Test CPU";
    facts.memoryMegabytes = 16384;
    return facts;
}

// Hands every post to a recording transport that outlives the reporter owning this one,
// so a test still sees what was sent after the reporter is gone.
class ForwardingTransport final : public Analytics::HttpSession
{
public:
    explicit ForwardingTransport(std::shared_ptr<RecordingTransport> recording) : target(std::move(recording)) {}
    using HttpSession::post;
    bool post(const juce::URL& url, const juce::String& headers) override { return target->post(url, headers); }
    // Has to be passed on as well: a post held by the recording transport wakes only when that
    // transport is aborted.
    void abortRequests() override { target->abortRequests(); }

private:
    // Shared with the fixture, whose own pointer keeps the records alive once the reporter has
    // destroyed this object.
    std::shared_ptr<RecordingTransport> target;
};

class PluginReporterTest : public testing::Test
{
protected:
    // The build type is a plain int so that a test can pass a number outside the enumeration. Each
    // reporter starts from an empty property set, so it finds no stored id and has to make its
    // own.
    std::unique_ptr<PluginReporter> makeReporter(int buildType = static_cast<int>(Analytics::BuildType::release),
                                                 const Analytics::ServiceSettings& settings = enabled)
    {
        return PluginReporter::create(juce::PropertySet(), "VST3", "KWLM1", "Vantor FX", "1.2.5", buildType, settings,
                                      services, std::make_unique<ForwardingTransport>(transport), twoDisplayMachine());
    }

    // Static because it is the default argument of makeReporter, and C++ does not allow a
    // non-static member there.
    static inline const Analytics::ServiceSettings enabled{"https://events.invalid/capture/", "project-key"};
    AnalyticsTest::ManualClock clock;
    // One id source for every reporter of a test, as in a process with several instances.
    Analytics::SessionServices services = AnalyticsTest::servicesFor(clock);
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

TEST_F(PluginReporterTest, StartReportsStartedSoftwareAndPlatformInfoAndTheEndReportsEnded)
{
    auto reporter = makeReporter();
    // The start events may still be on their way when create returns, so the test waits for all
    // three before it ends the reporter.
    ASSERT_TRUE(transport->waitForDeliveries(3));
    reporter.reset();

    // Read without another wait, so "session.ended" has to be delivered before the reporter's
    // destructor returns.
    const auto bodies = transport->deliveredBodies();
    // The order matters below too, where bodies[1] is taken as the software event and bodies[2] as
    // the platform event.
    EXPECT_EQ(eventNamesOf(bodies), (std::vector<std::string>{"session.started", "session.software_info",
                                                              "session.platform_info", "session.ended"}));

    using Expected = std::pair<const char*, const char*>;
    // Only the listed keys are compared, and others may be present. The values are JSON texts,
    // even where they look like numbers, as "64" does.
    const Expected software[] = {
        {"host_name", "Bitwig Studio"}, {"wrapper_type", "VST3"},     {"bit_depth", "64"},
        {"app_version", "1.2.5"},       {"app_type", "release"},      {"build_type", "release"},
        {"application", "Vantor FX"},   {"application_sku", "KWLM1"}, {"$lib", "desktop"},
        {"namespace", "plugins"},
    };
    const Expected platform[] = {
        {"os", "Linux"},
        {"os_version", "6.1.0.0"},
        {"os_nameversion", "Linux 6.1.0.0"},
        {"platform_verion", "6.1.0.0"},
        {"num_displays", "2"},
        {"displays", "size='0 0 2560 1440' scale=2 dpi=218, size='2560 0 1920 1080' scale=1 dpi=96"},
        {"language", "de-DE"},
        {"timezone", "CET"},
        {"logical_cpus", "8"},
        {"physical_cpus", "4"},
        {"cpu_speed", "3600 MHz"},
        {"cpu_vendor", "GenuineIntel"},
        {"cpu_model", "Test CPU"},
        {"total_memory", "16384 MB"},
    };
    const auto softwareProperties = parseBody(bodies[1]).at("properties");
    for (const auto& [key, value] : software)
        EXPECT_EQ(softwareProperties.at(key), value) << key;
    const auto platformProperties = parseBody(bodies[2]).at("properties");
    for (const auto& [key, value] : platform)
        EXPECT_EQ(platformProperties.at(key), value) << key;

    // One session: every event under the same anonymous id and session id.
    for (const auto& body : bodies)
    {
        // Compared with the first body and not with fixed ids, so the test does not depend on the
        // order in which the session draws its ids.
        EXPECT_EQ(parseBody(body).at("distinct_id"), parseBody(bodies[0]).at("distinct_id"));
        EXPECT_EQ(parseBody(body).at("properties").at("$session_id"),
                  parseBody(bodies[0]).at("properties").at("$session_id"));
    }
}

TEST_F(PluginReporterTest, AnUnknownBuildTypeIsSentAsUnknownWhileAppTypeStaysRelease)
{
    auto reporter = makeReporter(7);
    // The software event is the second one sent, so two deliveries are enough to make index 1
    // valid.
    ASSERT_TRUE(transport->waitForDeliveries(2));
    const auto software = parseBody(transport->deliveredBodies()[1]).at("properties");
    EXPECT_EQ(software.at("build_type"), "unknown");
    EXPECT_EQ(software.at("app_type"), "release");
}

TEST_F(PluginReporterTest, WithoutServiceSettingsThereIsNoSessionAndNothingIsSent)
{
    struct Case
    {
        Analytics::ServiceSettings settings;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "the default: nothing configured"},
        {{"https://events.invalid/capture/", ""}, "no project key"},
        {{"", "project-key"}, "no endpoint"},
        {{"http://events.invalid/capture/", "project-key"}, "a remote endpoint without https"},
    };
    for (const auto& c : cases)
    {
        // A reporter is still created without usable settings; only its session is missing, so
        // callers have to expect a null session.
        auto reporter = makeReporter(3, c.settings);
        EXPECT_EQ(reporter->getSession(), nullptr) << c.reason;
        // The end belongs to the check, since without a session there must be no "session.ended"
        // either.
        reporter.reset();
    }
    // Looks at every attempt and not just at the delivered ones, so a post that failed would be
    // noticed too.
    EXPECT_TRUE(transport->posts().empty());
}

TEST_F(PluginReporterTest, EveryReporterHasItsOwnAnonymousIdAndSessionId)
{
    // Both reporters draw from one id series, because the id function holds its counter by shared
    // pointer and copies of the services share it. With a counter each, both would begin at "id-1"
    // and the ids would clash.
    auto first = makeReporter();
    auto second = makeReporter();
    ASSERT_NE(first->getSession(), nullptr);
    ASSERT_NE(second->getSession(), nullptr);
    EXPECT_NE(first->getSession()->getOpaqueId(), second->getSession()->getOpaqueId());
    EXPECT_NE(first->getSession()->getSessionId(), second->getSession()->getSessionId());
}

TEST(SystemFactsTest, TheVersionTextKeepsMajorAndMinorAndEndsInTwoZeros)
{
    // Asks the machine running the test, so only the two trailing zeros can be known in advance.
    // The text form is checked with fixed numbers instead.
    const auto version = Analytics::getOperatingSystemVersion();
    EXPECT_EQ(version[2], 0);
    EXPECT_EQ(version[3], 0);
    EXPECT_EQ(Analytics::operatingSystemVersionText({6, 1, 0, 0}), "6.1.0.0");
    EXPECT_EQ(Analytics::operatingSystemVersionText({}), "0.0.0.0");
}

TEST(SystemFactsTest, NoDisplaysDescribeAsTheEmptyText)
{
    EXPECT_EQ(Analytics::describeDisplays({}), "");
}

TEST(SystemFactsTest, TheUserAgentNamesTheApplicationAndItsVersion)
{
    // Only the beginning is compared; whatever follows the architecture is left open.
    EXPECT_TRUE(Analytics::makeUserAgent("Vantor FX", 1, 2).startsWith("Vantor FX/1.2 (X11; U; Linux x86_64 "));
}

} // namespace
