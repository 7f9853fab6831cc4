#include "host/analytics/JuceHttpSession.h"

#include "host/analytics/EndpointOrigin.h"

namespace Analytics {
namespace {

bool isRedirect(int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Stops an upload that is still going when the transport is aborted.
class AbortCheck final : public juce::WebInputStream::Listener
{
public:
    explicit AbortCheck(const std::atomic<bool>& abortedFlag) : aborted(abortedFlag) {}

    bool postDataSendProgress(juce::WebInputStream&, int, int) override { return !aborted.load(); }

private:
    const std::atomic<bool>& aborted;
};

} // namespace

bool JuceHttpSession::post(const juce::URL& url, const juce::String& headers)
{
    juce::String address = url.toString(true);
    const auto origin = EndpointOrigin::of(address);
    if (!origin)
        return false;

    juce::URL target = url;
    for (int redirects = 0;; ++redirects)
    {
        const Answer answer = postOnce(target, headers);
        if (isDelivered(answer.status))
            return true;
        if (!isRedirect(answer.status) || redirects == maxRedirects)
            return false;
        const auto next = origin->followRedirect(address, answer.location);
        if (!next)
            return false;
        address = *next;
        target = juce::URL(address).withPOSTData(url.getPostDataAsMemoryBlock());
    }
}

JuceHttpSession::Answer JuceHttpSession::postOnce(const juce::URL& url, const juce::String& headers)
{
    juce::WebInputStream stream(url, false);
    stream.withExtraHeaders(headers).withConnectionTimeout(timeOutMs).withNumRedirectsToFollow(0);
    {
        const juce::ScopedLock sl(requestLock);
        if (aborted.load())
            return {};
        requestInFlight = &stream;
    }

    AbortCheck abortCheck(aborted);
    const bool connected = stream.connect(&abortCheck);
    {
        const juce::ScopedLock sl(requestLock);
        requestInFlight = nullptr;
    }
    // A stream that did not connect would try again when asked for its status.
    if (!connected || aborted.load())
        return {};
    return {stream.getStatusCode(), stream.getResponseHeaders().getValue("Location", {})};
}

void JuceHttpSession::abortRequests()
{
    const juce::ScopedLock sl(requestLock);
    aborted = true;
    if (requestInFlight != nullptr)
        requestInFlight->cancel();
}

} // namespace Analytics
