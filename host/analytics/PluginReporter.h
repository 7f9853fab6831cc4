#pragma once

#include "host/analytics/HttpSession.h"
#include "host/analytics/PostHogSession.h"
#include "host/analytics/ServiceSettings.h"
#include "host/analytics/SessionServices.h"
#include "host/analytics/SystemFacts.h"
#include "host/analytics/UserIdentityStorage.h"

#include <memory>

namespace Analytics {

/** The build's release stage, sent as "build_type"; passed to a reporter as its integer. */
enum class BuildType : int
{
    debug = 0,
    alpha = 1,
    beta = 2,
    release = 3
};

/** The text of a build type: "debug", "alpha", "beta", "release", or "unknown" for any other value. */
juce::String buildTypeText(int buildType);

// The usage reporter of one hosting instance: the transport, the identity and a
// session, reporting "session.started", "session.software_info" and
// "session.platform_info" when it is made and "session.ended" when it goes. With the
// service settings off (the default) it has no session: no thread runs, nothing is
// collected and nothing is sent.
//
// Threads: made and destroyed on the thread that makes and destroys the hosting
// instance; the destructor blocks that thread for at most the session's shutdown budget.
class PluginReporter
{
public:
    /**
     * The reporter of a hosting instance, with the service settings of this machine.
     * The identity is read from a copy of settings, which the caller may drop at once.
     */
    static std::unique_ptr<PluginReporter> create(const juce::PropertySet& settings, const juce::String& wrapperType,
                                                  const juce::String& sku, const juce::String& product,
                                                  const juce::String& version, int buildType);

    /** The same with the service, clock, transport and machine facts given (tests). */
    static std::unique_ptr<PluginReporter> create(const juce::PropertySet& settings, const juce::String& wrapperType,
                                                  const juce::String& sku, const juce::String& product,
                                                  const juce::String& version, int buildType,
                                                  const ServiceSettings& service, const SessionServices& services,
                                                  std::unique_ptr<HttpSession> transport, const SystemFacts& facts);

    /** Queues "session.ended" and waits for the session to deliver it (within its budget). */
    ~PluginReporter();

    /** The session, or null when reporting is off. */
    PostHog::Session* getSession() noexcept { return session.get(); }

    /** The "session.software_info" event. */
    static Event makeSoftwareInfo(const SystemFacts& facts, const juce::String& wrapperType,
                                  const juce::String& version);

    /** The "session.platform_info" event. */
    static Event makePlatformInfo(const SystemFacts& facts);

    PluginReporter(const PluginReporter&) = delete;
    PluginReporter& operator=(const PluginReporter&) = delete;

private:
    PluginReporter(const juce::String& wrapperType, const juce::String& sku, const juce::String& product,
                   const juce::String& version);

    void start(const juce::PropertySet& settings, int buildType, const ServiceSettings& service,
               const SessionServices& services, std::unique_ptr<HttpSession> transportToUse, const SystemFacts& facts);

    const juce::String wrapperType;
    const juce::String sku;
    const juce::String product;
    const juce::String version;
    std::unique_ptr<HttpSession> transport;
    std::unique_ptr<PostHog::UserIdentityStorage> identity;
    std::unique_ptr<PostHog::Session> session;
};

} // namespace Analytics
