#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Analytics {

// The scheme, host and port of an http or https address: what decides whether an
// address may carry the project key and whether a redirect stays with the service.
struct EndpointOrigin
{
    /**
     * The origin of an absolute http or https address; nullopt for any other scheme, no
     * host, a bad port, user information before the host ("a@b" hides the real host) or
     * white space and control characters anywhere.
     */
    static std::optional<EndpointOrigin> of(const juce::String& address);

    /** True for 127.x.x.x, localhost and [::1]: the request never leaves the machine. */
    bool isLoopback() const;

    /** True for https, and for http to a loopback host: the only endpoints the key is sent to. */
    bool mayCarryKey() const;

    /**
     * Where a redirect's Location header leads from currentAddress when it stays on this
     * origin (absolute, scheme-relative, absolute-path and relative forms); nullopt when it
     * leads to another scheme, host or port, or is not an address.
     */
    std::optional<juce::String> followRedirect(const juce::String& currentAddress, const juce::String& location) const;

    bool operator==(const EndpointOrigin&) const = default;

    juce::String scheme; // lower case
    juce::String host;   // lower case; an IPv6 host keeps its brackets
    int port = 0;        // the default port of the scheme when the address names none
};

} // namespace Analytics
