#pragma once

#include <limits>

namespace TestSupport {

/** One sample a glitch upstream hands a module, with why it is hard on the module's state. */
struct BadSample
{
    float value;
    const char* why;
};

/** The samples that poison a state for good unless a reset clears it: NaN, +inf and a finite one that overflows. */
inline constexpr BadSample badSamples[] = {
    {std::numeric_limits<float>::quiet_NaN(), "a NaN, as a glitch upstream hands the host"},
    {std::numeric_limits<float>::infinity(), "+inf, the same from an overflow"},
    {1e30f, "1e30, finite: its square, and any gain past 1e8, overflow a float"},
};

} // namespace TestSupport
