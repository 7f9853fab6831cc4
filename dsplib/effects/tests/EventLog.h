#pragma once

#include <cstdint>
#include <vector>

#include "dsplib/core/kxObserver.h"

namespace TestSupport {

/** An observer that writes every event it is told into a list the test keeps. */
class EventLog : public Fenn::Q7M::kxObserver
{
public:
    struct Event
    {
        std::int32_t kind;
        std::int64_t index;
        float value;
    };

    explicit EventLog(std::vector<Event>& events) : events_(events) {}

    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float value) override
    {
        events_.push_back({kind, index, value});
    }

private:
    std::vector<Event>& events_;
};

} // namespace TestSupport
