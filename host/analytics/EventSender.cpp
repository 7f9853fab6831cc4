#include "host/analytics/EventSender.h"

#include <nlohmann/json.hpp>

namespace Analytics::PostHog {

EventSender::EventSender(const ConfigurationTexts& configurationTexts, UserIdentity& identityToUse,
                         HttpSession& transportToUse, const ServiceSettings& serviceSettings,
                         const SessionServices& services)
    : configuration(configurationTexts), identity(identityToUse), transport(transportToUse), service(serviceSettings),
      millisecondCounter(services.millisecondCounter), sessionId(services.newId()),
      lastAttemptTime(millisecondCounter())
{
}

EventSender::Outcome EventSender::send(const Event& event)
{
    const juce::String distinctId = identity.getDistinctId();
    const juce::uint32 now = millisecondCounter();
    // The counter wraps after 49 days; the difference on 32 bits stays right across it.
    const auto interval = static_cast<juce::int32>(now - lastAttemptTime);
    lastAttemptTime = now;

    const auto body = makeEventBody(distinctId, event, interval);
    if (!body)
        return Outcome::unencodable;
    return transport.post(service.endpoint, headers, *body) ? Outcome::delivered : Outcome::failed;
}

std::optional<juce::String> EventSender::makeEventBody(const juce::String& distinctId, const Event& event,
                                                       juce::int32 msecsSinceLastEvent) const
{
    // nlohmann's default object keeps its keys in byte order, the order the body is written in.
    nlohmann::json properties = nlohmann::json::object();
    for (std::size_t i = 0; i < numConfigurationTexts; ++i)
        properties[configurationPropertyNames[i]] = configuration[i].toStdString();
    properties["$session_id"] = sessionId.toStdString();
    properties["msecs_since_last_event"] = msecsSinceLastEvent;

    const auto& keys = event.properties.getAllKeys();
    const auto& values = event.properties.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        properties[keys[i].toStdString()] = values[i].toStdString();

    nlohmann::json body = nlohmann::json::object();
    body["api_key"] = service.projectKey.toStdString();
    body["distinct_id"] = distinctId.toStdString();
    body["event"] = event.name.toStdString();
    body["properties"] = std::move(properties);

    try
    {
        const std::string text = body.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    }
    catch (const nlohmann::json::exception&)
    {
        return std::nullopt;
    }
}

} // namespace Analytics::PostHog
