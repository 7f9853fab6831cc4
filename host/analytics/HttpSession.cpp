#include "host/analytics/HttpSession.h"

namespace Analytics {

bool HttpSession::post(const juce::String& address, const juce::String& headers, const juce::String& body)
{
    return post(juce::URL(address).withPOSTData(body), headers);
}

} // namespace Analytics
