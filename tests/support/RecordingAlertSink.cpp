/*
 * Registers itself as the platform's alert sink on construction; show() then logs each request and
 * returns the preset answer, with one mutex guarding both.
 */
#include "tests/support/RecordingAlertSink.h"

namespace TestSupport {

RecordingAlertSink::RecordingAlertSink()
{
    Platform::setAlertSink(this);
}

RecordingAlertSink::~RecordingAlertSink()
{
    // Installs null, not whichever sink was set earlier, so two recorders must not overlap in
    // lifetime.
    Platform::setAlertSink(nullptr);
}

int RecordingAlertSink::show(const Platform::AlertRequest& request)
{
    std::lock_guard lock(mutex_);
    alerts_.push_back(request);
    return answer_;
}

void RecordingAlertSink::answerWith(int button)
{
    std::lock_guard lock(mutex_);
    answer_ = button;
}

std::vector<Platform::AlertRequest> RecordingAlertSink::alerts() const
{
    std::lock_guard lock(mutex_);
    return alerts_;
}

std::size_t RecordingAlertSink::count() const
{
    std::lock_guard lock(mutex_);
    return alerts_.size();
}

} // namespace TestSupport
