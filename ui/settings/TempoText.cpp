/*
 * Converts the tempo between the settings document, typed text and shown text, with limits applied
 * to typed text only.
 */
#include "ui/settings/TempoText.h"

#include "framework/json/JsonMembers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace Znt {

float TempoText::getTempo(const picojson::value& settings)
{
    const picojson::value* tempo = Tamber::Json::member(settings, "tempo");
    if (tempo == nullptr)
        return defaultTempo;
    // The integer test comes first: picojson would convert an integer member in place.
    if (tempo->is<int64_t>())
        return static_cast<float>(tempo->get<int64_t>());
    if (tempo->is<double>())
        return static_cast<float>(tempo->get<double>());
    return defaultTempo;
}

std::optional<float> TempoText::parse(const std::string& text)
{
    float value = 0.0f;
    // NaN is refused here because it compares false with both limits and would pass the clamp
    // unchanged.
    if (std::sscanf(text.c_str(), "%f", &value) != 1 || std::isnan(value))
        return std::nullopt;
    if (value < minimumTempo)
        value = minimumTempo;
    if (value > maximumTempo)
        value = maximumTempo;
    return value;
}

std::string TempoText::format(float tempo)
{
    // The largest floats have 39 digits before the point, so with decimals they exceed the array;
    // snprintf cuts the text and still terminates it.
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(tempo));
    return text;
}

} // namespace Znt
