/*
 * Records posts under one mutex and lets a test block until enough of them have been made. A post
 * appends its record and may then sleep on the condition variable until an abort, while the test's
 * waiting calls sleep on that same variable and are woken by post. The abort flag is never
 * cleared, so posts made after an abort are still recorded but fail.
 */
#include "host/analytics/testing/RecordingTransport.h"

#include <algorithm>

namespace AnalyticsTest {

bool RecordingTransport::post(const juce::URL& url, const juce::String& headers)
{
    std::unique_lock lock(mutex);
    attempts.push_back({url.toString(true).toStdString(), headers.toStdString(),
                        url.getPostDataAsMemoryBlock().toString().toStdString(), false});
    // An index, not a reference: the wait below releases the mutex, and another post may then grow
    // the vector and move its elements.
    const std::size_t index = attempts.size() - 1;
    // Announced before a possible hold, so waitForAttempts can return while this post is still
    // held.
    changed.notify_all();
    if (holding)
        changed.wait(lock, [this] { return aborted; });
    attempts[index].delivered = delivering && !aborted;
    changed.notify_all();
    return attempts[index].delivered;
}

void RecordingTransport::abortRequests()
{
    const std::lock_guard lock(mutex);
    aborted = true;
    changed.notify_all();
}

void RecordingTransport::setDelivering(bool shouldDeliver)
{
    const std::lock_guard lock(mutex);
    delivering = shouldDeliver;
}

void RecordingTransport::setHoldingUntilAborted(bool shouldHold)
{
    const std::lock_guard lock(mutex);
    holding = shouldHold;
}

std::vector<RecordingTransport::Post> RecordingTransport::posts() const
{
    const std::lock_guard lock(mutex);
    return attempts;
}

std::vector<std::string> RecordingTransport::deliveredBodies() const
{
    const std::lock_guard lock(mutex);
    std::vector<std::string> bodies;
    for (const auto& attempt : attempts)
        if (attempt.delivered)
            bodies.push_back(attempt.body);
    return bodies;
}

bool RecordingTransport::wasAborted() const
{
    const std::lock_guard lock(mutex);
    return aborted;
}

std::size_t RecordingTransport::numDelivered() const
{
    // Takes no lock, because the predicate in waitForDeliveries runs with the mutex already held
    // and std::mutex cannot be locked twice by one thread.
    return static_cast<std::size_t>(
        std::count_if(attempts.begin(), attempts.end(), [](const Post& attempt) { return attempt.delivered; }));
}

bool RecordingTransport::waitForDeliveries(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return numDelivered() >= count; });
}

bool RecordingTransport::waitForAttempts(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return attempts.size() >= count; });
}

} // namespace AnalyticsTest
