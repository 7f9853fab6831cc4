/*
 * Counts the displays that use a meter to switch measuring on and off, and turns a stored linear
 * peak into a drawable reading.
 */
#include "framework/vu/VuMeterProvider.h"

#include <cmath>

namespace Tamber {

namespace {

// 20 / ln(10): decibels from a natural logarithm.
constexpr float decibelsPerNeper = 8.685889f;

// The clamp also catches the NaN a zero-width range produces at its own edge.
float clampUnit(float value) noexcept
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

} // namespace

void VuMeterProvider::retain() noexcept
{
    if (++users == 1)
        setEnabled(true);
}

void VuMeterProvider::release() noexcept
{
    // An unmatched release is ignored, so the count can't go negative and the next retain still
    // reaches 1.
    if (users <= 0)
        return;
    if (--users == 0)
        setEnabled(false);
}

void VuMeterProvider::setDbRange(float minimum, float maximum) noexcept
{
    dbMinimum = minimum;
    dbMaximum = maximum;
    inverseDbRange = 1.0f / (maximum - minimum);
}

float VuMeterProvider::getLevel(int channel, float& linear) const noexcept
{
    if (channel < 0 || channel >= static_cast<int>(levels.size()))
        return 0.0f;
    const float level = getLinearLevel(channel);
    linear = level;
    if (!dbMode)
        return level;
    // Silence gives log(0) = -infinity, which clamps to 0. With the default range, 0.5 is about
    // -6.02 dB, so (-6.02 + 96) / 96 gives about 0.94.
    return clampUnit((std::log(level) * decibelsPerNeper - dbMinimum) * inverseDbRange);
}

float VuMeterProvider::getPeakLevel(int channel) const noexcept
{
    float linear = 0.0f;
    return getLevel(channel, linear);
}

} // namespace Tamber
