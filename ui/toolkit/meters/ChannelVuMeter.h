#pragma once

#include "ui/toolkit/meters/ChannelVuMeterBase.h"
#include "ui/toolkit/meters/GenericVuMeter.h"

#include <chrono>

namespace Tamber {

// A bar meter that shows one channel of a level provider, smoothed as the LED is,
// with a peak marker that holds the highest level for the hold time and then drops
// to the current level.
//
// Threads: the UI thread.
template <const char* const* Name>
class ChannelVuMeter : public GenericVuMeter<Name>, public ChannelVuMeterBase
{
public:
    /** A meter of one frame on channel 0, no provider yet. */
    ChannelVuMeter() : GenericVuMeter<Name>(1, nullptr, -1), ChannelVuMeterBase(0) {}

    float getValue() const override { return GenericVuMeter<Name>::getValue(); }
    void setValue(float value) override { GenericVuMeter<Name>::setValue(value); }

    /** The base's reading, then the whole meter is redrawn. */
    void refresh() override
    {
        ChannelVuMeterBase::refresh();
        this->invalid();
    }

    /** Smoothing as the LED's, then the hold: a level above the marker or a hold run out moves it. */
    void showLevel(float level) override
    {
        const float current = getValue();
        const float shown = level < current ? 0.25f * level + 0.75f * current : level;
        setValue(shown);
        if (shown > this->peak_)
        {
            resetPeak(shown);
            return;
        }
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(this->now() - this->holdStart_).count();
        if (held > this->peakHoldTime_)
            resetPeak(shown);
    }

    /** The marker moves to level and holds from now. */
    void resetPeak(float level) override
    {
        this->peak_ = level;
        this->holdStart_ = this->now();
    }
};

} // namespace Tamber
