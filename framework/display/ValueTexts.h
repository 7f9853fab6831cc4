#pragma once

#include <string>

namespace Tamber {

// The short texts that parameter displays and hosts show for a value. Products
// and sums are taken in single precision, as the modules compute them.

/** a + the nearest step of (b - a) * v, as the shortest text of the float ("3", "2.5"). */
std::string formatSteppedValue(float v, float a, float b);

/** "OFF" for v <= 0.5, else "ON". */
std::string formatOnOff(float v);

/** A pan position: "L", "C", "R", or left:right percentages such as "75:25". */
std::string formatBalance(float v);

/** Seconds as "12.5 ms" below 20 ms, "500 ms" below a second, else "2.00 s". */
std::string formatTime(float seconds);

/** "1000 Hz" below 1 kHz (whole hertz), else "1.50 kHz". */
std::string formatFrequency(float hertz);

/** "-6.0 dB". */
std::string formatDecibels(float decibels);

/** Two decimals: "0.25". */
std::string formatFloat(float x);

} // namespace Tamber
