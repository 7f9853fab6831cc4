#pragma once

#include "platform/Alert.h"

#include <mutex>
#include <vector>

namespace TestSupport {

// Installs itself as the alert sink for its lifetime and records every alert,
// answering with a chosen button.
class RecordingAlertSink final : public Platform::AlertSink
{
public:
    RecordingAlertSink();
    ~RecordingAlertSink() override;

    int show(const Platform::AlertRequest& request) override;

    /** The button index the next alerts answer with (0 by default). */
    void answerWith(int button);

    /** Every alert shown so far. */
    std::vector<Platform::AlertRequest> alerts() const;

    /** The number of alerts shown so far. */
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Platform::AlertRequest> alerts_;
    int answer_ = 0;
};

} // namespace TestSupport
