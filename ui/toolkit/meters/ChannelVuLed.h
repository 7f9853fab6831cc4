#pragma once

#include "ui/toolkit/meters/ChannelVuMeterBase.h"
#include "ui/toolkit/meters/GenericVuLed.h"

namespace Tamber {

// An LED that shows one channel of a level provider: it lights at once as the level
// rises and fades by a quarter of the gap per tick as it falls.
//
// Threads: the UI thread.
template <const char* const* Name>
class ChannelVuLed : public GenericVuLed<Name>, public ChannelVuMeterBase
{
public:
    /** A two-frame LED on channel 0, no provider yet. */
    ChannelVuLed() : GenericVuLed<Name>(2, nullptr, -1), ChannelVuMeterBase(0) {}

    float getValue() const override { return GenericVuLed<Name>::getValue(); }
    void setValue(float value) override { GenericVuLed<Name>::setValue(value); }

    /** Rises at once, falls smoothly. */
    void showLevel(float level) override
    {
        const float current = getValue();
        setValue(level < current ? 0.25f * level + 0.75f * current : level);
    }
};

} // namespace Tamber
