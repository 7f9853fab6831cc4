#pragma once

#include "host/analytics/HttpSession.h"

#include <atomic>

namespace Analytics {

// The transport over JUCE's web streams (curl on Linux). A request waits at most a
// second to connect and gives up when the answer stalls for a second. Redirects are
// followed by hand, at most five and only on the address's own scheme, host and port:
// the body carries the project key, and a redirect must not hand it to anyone else.
//
// Threads: post runs on one thread at a time (the session's reporting thread);
// abortRequests may come from any thread and cancels the stream in flight through
// JUCE's own cancel, so the reporting thread is never killed.
class JuceHttpSession final : public HttpSession
{
public:
    using HttpSession::post;

    bool post(const juce::URL& url, const juce::String& headers) override;
    void abortRequests() override;

    /** Longest wait for a connection, and for a stalled answer, in milliseconds. */
    static constexpr int timeOutMs = 1000;

    /** Redirects followed at most, each on the same origin. */
    static constexpr int maxRedirects = 5;

private:
    struct Answer
    {
        int status = 0;
        juce::String location;
    };

    Answer postOnce(const juce::URL& url, const juce::String& headers);

    juce::CriticalSection requestLock;
    juce::WebInputStream* requestInFlight = nullptr;
    std::atomic<bool> aborted{false};
};

} // namespace Analytics
