#include "host/analytics/PluginReporter.h"

#include "host/analytics/JuceHttpSession.h"

#include <iterator>

namespace Analytics {

juce::String buildTypeText(int buildType)
{
    static constexpr const char* texts[] = {"debug", "alpha", "beta", "release"};
    if (buildType < 0 || buildType >= static_cast<int>(std::size(texts)))
        return "unknown";
    return texts[buildType];
}

std::unique_ptr<PluginReporter> PluginReporter::create(const juce::PropertySet& settings,
                                                       const juce::String& wrapperType, const juce::String& sku,
                                                       const juce::String& product, const juce::String& version,
                                                       int buildType)
{
    std::unique_ptr<PluginReporter> reporter(new PluginReporter(wrapperType, sku, product, version));
    const ServiceSettings service = ServiceSettings::read();
    // Off by default: the machine's facts are not even gathered.
    if (service.isEnabled())
        reporter->start(settings, buildType, service, SessionServices::system(), std::make_unique<JuceHttpSession>(),
                        SystemFacts::ofThisProcess());
    return reporter;
}

std::unique_ptr<PluginReporter> PluginReporter::create(const juce::PropertySet& settings,
                                                       const juce::String& wrapperType, const juce::String& sku,
                                                       const juce::String& product, const juce::String& version,
                                                       int buildType, const ServiceSettings& service,
                                                       const SessionServices& services,
                                                       std::unique_ptr<HttpSession> transport, const SystemFacts& facts)
{
    std::unique_ptr<PluginReporter> reporter(new PluginReporter(wrapperType, sku, product, version));
    if (service.isEnabled())
        reporter->start(settings, buildType, service, services, std::move(transport), facts);
    return reporter;
}

PluginReporter::PluginReporter(const juce::String& wrapperTypeText, const juce::String& skuText,
                               const juce::String& productText, const juce::String& versionText)
    : wrapperType(wrapperTypeText), sku(skuText), product(productText), version(versionText)
{
}

void PluginReporter::start(const juce::PropertySet& settings, int buildType, const ServiceSettings& service,
                           const SessionServices& services, std::unique_ptr<HttpSession> transportToUse,
                           const SystemFacts& facts)
{
    transport = std::move(transportToUse);
    identity = std::make_unique<PostHog::UserIdentityStorage>(settings, services.newId);

    ConfigurationTexts configuration;
    configuration[indexOf(ConfigurationText::library)] = "desktop";
    configuration[indexOf(ConfigurationText::nameSpace)] = "plugins";
    configuration[indexOf(ConfigurationText::application)] = product;
    configuration[indexOf(ConfigurationText::applicationVersion)] = version;
    configuration[indexOf(ConfigurationText::applicationSku)] = sku;
    configuration[indexOf(ConfigurationText::platform)] = operatingSystemName();
    configuration[indexOf(ConfigurationText::platformVersion)] =
        operatingSystemVersionText(facts.operatingSystemVersion);
    configuration[indexOf(ConfigurationText::buildType)] = buildTypeText(buildType);
    session = std::make_unique<PostHog::Session>(configuration, *identity, *transport, service, services);

    session->sessionEvent(true);
    session->track(makeSoftwareInfo(facts, wrapperType, version));
    session->track(makePlatformInfo(facts));
}

PluginReporter::~PluginReporter()
{
    if (session != nullptr)
        session->sessionEvent(false);
    session.reset();
}

Event PluginReporter::makeSoftwareInfo(const SystemFacts& facts, const juce::String& wrapperType,
                                       const juce::String& version)
{
    Event event("session.software_info");
    event.properties.set("host_name", facts.hostName);
    event.properties.set("wrapper_type", wrapperType);
    event.properties.set("bit_depth", facts.isOperatingSystem64Bit ? "64" : "32");
    event.properties.set("app_version", version);
    // The build stage travels as "build_type"; this one has always said "release".
    event.properties.set("app_type", "release");
    return event;
}

Event PluginReporter::makePlatformInfo(const SystemFacts& facts)
{
    Event event("session.platform_info");
    event.properties.set("os", operatingSystemName());
    event.properties.set("os_version", operatingSystemVersionText(facts.operatingSystemVersion));
    event.properties.set("os_nameversion", operatingSystemNameAndVersion(facts.operatingSystemVersion));
    event.properties.set("cpu_arch", processorArchitecture());
    event.properties.set("num_displays", juce::String(static_cast<int>(facts.displays.size())));
    event.properties.set("displays", describeDisplays(facts.displays));
    event.properties.set("language", facts.language);
    event.properties.set("timezone", facts.timeZone);
    event.properties.set("logical_cpus", juce::String(facts.logicalCpus));
    event.properties.set("physical_cpus", juce::String(facts.physicalCpus));
    event.properties.set("cpu_speed", juce::String(facts.cpuSpeedMegahertz) + " MHz");
    event.properties.set("cpu_vendor", facts.cpuVendor);
    event.properties.set("cpu_model", facts.cpuModel);
    event.properties.set("total_memory", juce::String(facts.memoryMegabytes) + " MB");
    return event;
}

} // namespace Analytics
