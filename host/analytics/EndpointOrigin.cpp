#include "host/analytics/EndpointOrigin.h"

namespace Analytics {
namespace {

bool hasSpaceOrControl(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return true;
    return false;
}

// The end of the authority: the first '/', '?' or '#' after it begins, or the end.
int authorityEnd(const juce::String& address, int start)
{
    const int end = address.indexOfAnyOf("/?#", start);
    return end < 0 ? address.length() : end;
}

std::optional<int> portOf(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 5 || !text.containsOnly("0123456789"))
        return std::nullopt;
    const int port = text.getIntValue();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<EndpointOrigin> EndpointOrigin::of(const juce::String& address)
{
    if (hasSpaceOrControl(address))
        return std::nullopt;
    const int schemeEnd = address.indexOf("://");
    if (schemeEnd <= 0)
        return std::nullopt;

    EndpointOrigin origin;
    origin.scheme = address.substring(0, schemeEnd).toLowerCase();
    if (origin.scheme != "http" && origin.scheme != "https")
        return std::nullopt;
    origin.port = origin.scheme == "https" ? 443 : 80;

    const int start = schemeEnd + 3;
    const juce::String authority = address.substring(start, authorityEnd(address, start));
    if (authority.isEmpty() || authority.containsChar('@') || authority.containsChar('\\'))
        return std::nullopt;

    juce::String portText;
    bool hasPort = false;
    if (authority.startsWithChar('['))
    {
        const int close = authority.indexOfChar(']');
        if (close < 2)
            return std::nullopt;
        origin.host = authority.substring(0, close + 1);
        const juce::String rest = authority.substring(close + 1);
        if (rest.isNotEmpty())
        {
            if (!rest.startsWithChar(':'))
                return std::nullopt;
            hasPort = true;
            portText = rest.substring(1);
        }
    }
    else
    {
        const int colon = authority.indexOfChar(':');
        origin.host = colon < 0 ? authority : authority.substring(0, colon);
        if (colon >= 0)
        {
            hasPort = true;
            portText = authority.substring(colon + 1);
        }
    }
    origin.host = origin.host.toLowerCase();
    if (origin.host.isEmpty())
        return std::nullopt;
    if (hasPort)
    {
        const auto port = portOf(portText);
        if (!port)
            return std::nullopt;
        origin.port = *port;
    }
    return origin;
}

bool EndpointOrigin::isLoopback() const
{
    if (host == "localhost" || host == "[::1]")
        return true;
    const juce::StringArray parts = juce::StringArray::fromTokens(host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

bool EndpointOrigin::mayCarryKey() const
{
    return scheme == "https" || isLoopback();
}

std::optional<juce::String> EndpointOrigin::followRedirect(const juce::String& currentAddress,
                                                           const juce::String& location) const
{
    const juce::String target = location.trim();
    if (target.isEmpty())
        return std::nullopt;

    const juce::String prefix = scheme + "://" + host + ":" + juce::String(port);
    juce::String next;
    if (target.contains("://"))
    {
        next = target;
    }
    else if (target.startsWith("//"))
    {
        next = scheme + ":" + target;
    }
    else if (target.startsWithChar('/'))
    {
        next = prefix + target;
    }
    else
    {
        // A relative reference replaces the last segment of the current path.
        const int schemeEnd = currentAddress.indexOf("://");
        if (schemeEnd < 0)
            return std::nullopt;
        const int pathStart = authorityEnd(currentAddress, schemeEnd + 3);
        juce::String path = currentAddress.substring(pathStart)
                                .upToFirstOccurrenceOf("?", false, false)
                                .upToFirstOccurrenceOf("#", false, false);
        if (!path.startsWithChar('/'))
            path = "/";
        next = prefix + path.upToLastOccurrenceOf("/", true, false) + target;
    }

    const auto nextOrigin = of(next);
    if (!nextOrigin || !(*nextOrigin == *this))
        return std::nullopt;
    return next;
}

} // namespace Analytics
