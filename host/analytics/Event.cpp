#include "host/analytics/Event.h"

namespace Analytics {

juce::String Event::toSummaryText() const
{
    juce::String text = "{  \"name\": \"" + name + "\",  \"params\": [";
    const auto& keys = properties.getAllKeys();
    const auto& values = properties.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        text << "    \"" << keys[i] << "\": \"" << values[i] << "\",";
    return text + "  ]}";
}

} // namespace Analytics
