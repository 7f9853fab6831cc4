#pragma once

#include <juce_core/juce_core.h>

namespace Analytics {

// Posts one body to the analytics service and says whether the service took it. The
// transport knows nothing of events, queues or retries; the session's reporting thread
// calls it once per attempt.
class HttpSession
{
public:
    virtual ~HttpSession() = default;

    /** Posts body (its UTF-8 bytes) to address with the header lines; true when the service answered 2xx. */
    virtual bool post(const juce::String& address, const juce::String& headers, const juce::String& body);

    /** Posts the URL's POST data with the header lines; true when the service answered 2xx. */
    virtual bool post(const juce::URL& url, const juce::String& headers) = 0;

    /**
     * Ends the request in progress and refuses every later one: the owner is shutting
     * down and may not wait any longer. Any thread.
     */
    virtual void abortRequests() = 0;

    /** A status that counts as delivered: 200 to 299. */
    static constexpr bool isDelivered(int status) noexcept { return status >= 200 && status <= 299; }
};

} // namespace Analytics
