#pragma once

#include "host/analytics/HttpSession.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace AnalyticsTest {

// A transport that never leaves the process: it records every attempt and answers as
// the test says (delivered by default). It can also hold each post until it is
// aborted, like a service that never answers.
class RecordingTransport final : public Analytics::HttpSession
{
public:
    struct Post
    {
        std::string address;
        std::string headers;
        std::string body;
        bool delivered = false;
    };

    using HttpSession::post;

    bool post(const juce::URL& url, const juce::String& headers) override;
    void abortRequests() override;

    /** Whether later posts count as delivered. */
    void setDelivering(bool delivering);

    /** Whether later posts wait until abortRequests (and then fail). */
    void setHoldingUntilAborted(bool holding);

    /** Every attempt so far, in order (one in progress counts as not delivered). */
    std::vector<Post> posts() const;

    /** The bodies of the delivered posts, in order. */
    std::vector<std::string> deliveredBodies() const;

    /** True once abortRequests was called. */
    bool wasAborted() const;

    /** Waits until at least count posts were delivered; false when limit passed first. */
    bool waitForDeliveries(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    /** Waits until at least count attempts were started; false when limit passed first. */
    bool waitForAttempts(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::size_t numDelivered() const;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Post> attempts;
    bool delivering = true;
    bool holding = false;
    bool aborted = false;
};

} // namespace AnalyticsTest
