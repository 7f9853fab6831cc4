#include "host/analytics/SystemFacts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/utsname.h>

namespace Analytics {

SystemFacts SystemFacts::ofThisProcess()
{
    SystemFacts facts;
    facts.hostName = juce::JUCEApplicationBase::isStandaloneApp()
                         ? juce::String("standalone")
                         : juce::String(juce::PluginHostType().getHostDescription());
    facts.isOperatingSystem64Bit = juce::SystemStats::isOperatingSystem64Bit();
    facts.operatingSystemVersion = getOperatingSystemVersion();
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        facts.displays.push_back({display.totalArea, display.scale, display.dpi});
    facts.language = juce::SystemStats::getDisplayLanguage();
    facts.timeZone = juce::Time(0).getTimeZone();
    facts.logicalCpus = juce::SystemStats::getNumCpus();
    facts.physicalCpus = juce::SystemStats::getNumPhysicalCpus();
    facts.cpuSpeedMegahertz = juce::SystemStats::getCpuSpeedInMegahertz();
    facts.cpuVendor = juce::SystemStats::getCpuVendor();
    facts.cpuModel = juce::SystemStats::getCpuModel();
    facts.memoryMegabytes = juce::SystemStats::getMemorySizeInMegabytes();
    return facts;
}

std::array<int, 4> getOperatingSystemVersion()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    // A release reads like "6.1.0-18-amd64": the first two numbers are kept.
    const juce::StringArray numbers =
        juce::StringArray::fromTokens(juce::String(names.release).initialSectionContainingOnly("0123456789."), ".", {});
    if (numbers.size() < 2)
        return {};
    return {numbers[0].getIntValue(), numbers[1].getIntValue(), 0, 0};
}

juce::String operatingSystemName()
{
    return "Linux";
}

juce::String processorArchitecture()
{
#if defined(__x86_64__) || defined(__i386__)
    return "Intel";
#elif defined(__aarch64__) || defined(__arm__)
    return "ARM";
#else
    return "unknown";
#endif
}

juce::String operatingSystemVersionText(const std::array<int, 4>& version)
{
    return juce::String::formatted("%d.%d.%d.%d", version[0], version[1], version[2], version[3]);
}

juce::String operatingSystemNameAndVersion(const std::array<int, 4>& version)
{
    return operatingSystemName() + " " + operatingSystemVersionText(version);
}

juce::String describeDisplays(const std::vector<DisplayFacts>& displays)
{
    juce::StringArray entries;
    for (const auto& display : displays)
        entries.add("size='" + display.totalArea.toString() + "' scale=" + juce::String(display.scale) +
                    " dpi=" + juce::String(display.dpi));
    return entries.joinIntoString(", ");
}

juce::String makeUserAgent(const juce::String& applicationName, int major, int minor)
{
    const auto version = getOperatingSystemVersion();
    return applicationName + juce::String::formatted("/%d.%d ", major, minor) + "(" + "X11; " + "U; " +
           juce::String::formatted("Linux x86_64 %d_%d_%d", version[0], version[1], 0) + ")";
}

} // namespace Analytics
