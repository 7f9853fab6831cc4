/*
 * Formats single values as text, with no state shared between the functions. Units are chosen from
 * the unrounded value, so 0.9996 seconds still prints as "1000 ms".
 */
#include "framework/display/ValueTexts.h"

#include <cmath>
#include <fmt/format.h>

namespace Tamber {

std::string formatSteppedValue(float v, float a, float b)
{
    // The cast below truncates, so adding 0.5 rounds to the nearest step when b is not below a: a
    // = 1, b = 5, v = 0.6 gives 2.9, then 2, and the text "3".
    const float steps = (b - a) * v + 0.5f;
    const float value = a + static_cast<float>(static_cast<int>(steps));
    return fmt::format("{}", value);
}

std::string formatOnOff(float v)
{
    return v <= 0.5f ? "OFF" : "ON";
}

std::string formatBalance(float v)
{
    // nearbyint rounds ties to even in the default rounding mode.
    const int p = static_cast<int>(std::nearbyint(v * 100.0f));
    // The rounded percentage is compared, so 0.004 also shows "L".
    if (p == 0)
        return "L";
    if (p == 100)
        return "R";
    if (p == 50)
        return "C";
    // Padding keeps two digits: 0.05 gives "95:05".
    return fmt::format("{:02d}:{:02d}", 100 - p, p);
}

std::string formatTime(float seconds)
{
    if (seconds < 0.02f)
        return fmt::format("{:.1f} ms", seconds * 1000.0f);
    if (seconds < 1.0f)
        return fmt::format("{:.0f} ms", seconds * 1000.0f);
    return fmt::format("{:.2f} s", seconds);
}

std::string formatFrequency(float hertz)
{
    if (hertz >= 1000.0f)
        return fmt::format("{:.2f} kHz", hertz * 0.001f);
    return fmt::format("{} Hz", static_cast<int>(hertz + 0.5f));
}

std::string formatDecibels(float decibels)
{
    return fmt::format("{:.1f} dB", decibels);
}

std::string formatFloat(float x)
{
    return fmt::format("{:.2f}", x);
}

} // namespace Tamber
