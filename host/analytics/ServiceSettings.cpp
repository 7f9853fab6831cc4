#include "host/analytics/ServiceSettings.h"

#include "host/analytics/EndpointOrigin.h"

#include "framework/config/ConfigurationRegistry.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonObject.h"
#include "platform/DataFolder.h"

#include <cstdlib>

namespace Analytics {
namespace {

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

ServiceSettings ServiceSettings::read(const std::string& dataFolder)
{
    std::string endpoint = environmentText(endpointVariable);
    std::string projectKey = environmentText(projectKeyVariable);
    if (endpoint.empty() || projectKey.empty())
    {
        Tamber::JsonObject configuration;
        if (configuration.loadFromFile(dataFolder + "/" + Tamber::ConfigurationRegistry::fileName))
        {
            if (endpoint.empty())
                endpoint = Tamber::Json::stringOr(configuration.value(), endpointMember);
            if (projectKey.empty())
                projectKey = Tamber::Json::stringOr(configuration.value(), projectKeyMember);
        }
    }
    return {juce::String::fromUTF8(endpoint.c_str()), juce::String::fromUTF8(projectKey.c_str())};
}

ServiceSettings ServiceSettings::read()
{
    return read(Platform::defaultDataFolder());
}

bool ServiceSettings::isEnabled() const
{
    if (projectKey.isEmpty())
        return false;
    const auto origin = EndpointOrigin::of(endpoint);
    return origin.has_value() && origin->mayCarryKey();
}

} // namespace Analytics
