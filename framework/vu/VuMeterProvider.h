#pragma once

#include "framework/vu/VuMeterProcessor.h"

namespace Tamber {

// A meter shared by the displays that show it: measures only while at least one
// display uses it, and can map levels onto a decibel scale of 0 … 1 for drawing.
// retain, release and the settings run on the UI thread.
class VuMeterProvider : public VuMeterProcessor
{
public:
    explicit VuMeterProvider(int channels) : VuMeterProcessor(channels) {}

    /** A display starts using the meter; the first one switches measuring on. */
    void retain() noexcept;

    /** A display stops using the meter; the last one switches measuring off. */
    void release() noexcept;

    /** Number of displays using the meter. */
    int getNumUsers() const noexcept { return users; }

    /** Chooses decibel readings (true) or linear ones. */
    void setDbMode(bool on) noexcept { dbMode = on; }

    /** The decibel range that maps onto 0 … 1. */
    void setDbRange(float minimum, float maximum) noexcept;

    float getDbMinimum() const noexcept { return dbMinimum; }
    float getDbMaximum() const noexcept { return dbMaximum; }

    /**
     * The reading of a channel: the linear level, or in decibel mode its place in the
     * decibel range clamped to 0 … 1. linear receives the level; a channel outside
     * the meter answers 0 and leaves linear untouched.
     */
    float getLevel(int channel, float& linear) const noexcept;

    /** The same reading without the linear level. */
    float getPeakLevel(int channel) const noexcept;

private:
    int users = 0;
    bool dbMode = false;
    float dbMinimum = -96.0f;
    float dbMaximum = 0.0f;
    float inverseDbRange = 1.0f / 96.0f;
};

} // namespace Tamber
