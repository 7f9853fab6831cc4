#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

namespace Analytics {

/** The texts that accompany every event, in the order they are configured and stored. */
enum class ConfigurationText : std::size_t
{
    library,            // "$lib": the kind of client that sends ("desktop")
    nameSpace,          // "namespace": the product family ("plugins")
    application,        // the product's name
    applicationVersion, // the product's version
    applicationSku,     // the product code the instance was created with
    platform,           // the operating system's name
    platformVersion,    // its version, "major.minor.0.0"
    device,             // unused on desktops: the empty text
    deviceCode,         // unused on desktops: the empty text
    buildType,          // the release stage: "debug", "alpha", "beta", "release" or "unknown"
    count
};

inline constexpr std::size_t numConfigurationTexts = static_cast<std::size_t>(ConfigurationText::count);

/** The configuration texts, indexed by ConfigurationText. */
using ConfigurationTexts = std::array<juce::String, numConfigurationTexts>;

/** The property name each configuration text is sent under (the service's own, "platform_verion" included). */
inline constexpr std::array<const char*, numConfigurationTexts> configurationPropertyNames{
    "$lib",     "namespace",       "application", "application_version", "application_sku",
    "platform", "platform_verion", "device",      "device_code",         "build_type"};

/** The slot of one text in ConfigurationTexts. */
constexpr std::size_t indexOf(ConfigurationText text) noexcept
{
    return static_cast<std::size_t>(text);
}

} // namespace Analytics
