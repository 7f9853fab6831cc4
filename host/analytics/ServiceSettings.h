#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace Analytics {

// Where events go and the project key they carry. Both are settings and empty by
// default: an environment variable, else a string member of the data folder's
// "config.json". Reporting is on only when both are set and the endpoint is https (or
// http to this machine); otherwise nothing is sent and no thread runs. The key is a
// secret: nothing logs or shows it.
struct ServiceSettings
{
    static constexpr const char* endpointVariable = "VANTOR_FX_ANALYTICS_ENDPOINT";
    static constexpr const char* projectKeyVariable = "VANTOR_FX_ANALYTICS_KEY";
    static constexpr const char* endpointMember = "analyticsEndpoint";
    static constexpr const char* projectKeyMember = "analyticsProjectKey";

    /** The settings from the environment, else from dataFolder's "config.json" (read only, never created). */
    static ServiceSettings read(const std::string& dataFolder);

    /** The same for the product's data folder. */
    static ServiceSettings read();

    /** True when events may be sent: a key, and an endpoint that may carry it. */
    bool isEnabled() const;

    juce::String endpoint;   // the service's event-capture address
    juce::String projectKey; // sent as "api_key" in every body
};

} // namespace Analytics
