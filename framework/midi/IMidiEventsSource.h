#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <cstdint>

namespace Tamber {

// A block's worth of events that a processing object reads in time order.
class IMidiEventsSource
{
public:
    virtual ~IMidiEventsSource() = default;

    /** Rewinds to the first event of the block. */
    virtual void begin() = 0;

    /** The next event, or null when there is none. */
    virtual VstEvent* next() = 0;

    /** Number of events in the block. */
    virtual int64_t getNumEvents() = 0;
};

} // namespace Tamber
