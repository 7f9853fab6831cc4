#pragma once

#include "host/analytics/ConfigurationTexts.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace AnalyticsTest {

/** A posted body read back (the tests' own output, so no depth limit is needed). */
inline nlohmann::json parseBody(const std::string& body)
{
    return nlohmann::json::parse(body);
}

/** The "event" member of each body, in order. */
inline std::vector<std::string> eventNamesOf(const std::vector<std::string>& bodies)
{
    std::vector<std::string> names;
    for (const auto& body : bodies)
        names.push_back(parseBody(body).at("event").get<std::string>());
    return names;
}

/** Configuration texts as the hosting instance fills them on a Linux 6.1 machine. */
inline Analytics::ConfigurationTexts exampleConfiguration()
{
    using Analytics::ConfigurationText;
    using Analytics::indexOf;
    Analytics::ConfigurationTexts texts;
    texts[indexOf(ConfigurationText::library)] = "desktop";
    texts[indexOf(ConfigurationText::nameSpace)] = "plugins";
    texts[indexOf(ConfigurationText::application)] = "Vantor FX";
    texts[indexOf(ConfigurationText::applicationVersion)] = "1.2.5";
    texts[indexOf(ConfigurationText::applicationSku)] = "KWLM1";
    texts[indexOf(ConfigurationText::platform)] = "Linux";
    texts[indexOf(ConfigurationText::platformVersion)] = "6.1.0.0";
    texts[indexOf(ConfigurationText::buildType)] = "release";
    return texts;
}

} // namespace AnalyticsTest
