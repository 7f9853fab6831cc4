#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace Analytics {

/** One display as the platform event describes it. */
struct DisplayFacts
{
    juce::Rectangle<int> totalArea;
    double scale = 1.0;
    double dpi = 0.0;
};

// What the start-up events say about the machine and the host, read once when a
// reporter starts. Tests build their own.
struct SystemFacts
{
    /** The facts of this process: JUCE's host type, displays, system statistics and uname. Message thread. */
    static SystemFacts ofThisProcess();

    juce::String hostName; // "standalone", or the host's name as JUCE knows it
    bool isOperatingSystem64Bit = true;
    std::array<int, 4> operatingSystemVersion{}; // major, minor, 0, 0
    std::vector<DisplayFacts> displays;
    juce::String language; // the first preferred display language
    juce::String timeZone; // the zone's abbreviation at the start of 1970
    int logicalCpus = 0;
    int physicalCpus = 0;
    int cpuSpeedMegahertz = 0;
    juce::String cpuVendor;
    juce::String cpuModel;
    int memoryMegabytes = 0;
};

/** The running kernel's major and minor version, then 0 and 0; all four 0 when it cannot be read. */
std::array<int, 4> getOperatingSystemVersion();

/** The operating system's name as events send it. */
juce::String operatingSystemName();

/** The machine's processor family as events send it ("Intel" on x86). */
juce::String processorArchitecture();

/** The four version numbers as "a.b.c.d". */
juce::String operatingSystemVersionText(const std::array<int, 4>& version);

/** The name, a space and the version text. */
juce::String operatingSystemNameAndVersion(const std::array<int, 4>& version);

/** "size='x y w h' scale=s dpi=d" per display, joined by ", ". */
juce::String describeDisplays(const std::vector<DisplayFacts>& displays);

/** A user-agent text for requests that carry one: "Name/major.minor (X11; U; Linux x86_64 a_b_0)". */
juce::String makeUserAgent(const juce::String& applicationName, int major, int minor);

} // namespace Analytics
