#pragma once

#include <cstdint>

namespace Fenn::Q7M {

// Integer sample data to and from the library's 32-bit floats: a 16-bit v is
// v x 2^-15, a 24-bit v is v x 2^-23. A count of zero or less does nothing; stride is
// the distance in floats between outputs (one channel of an interleaved buffer).

void int16ToFloat(float* out, const std::int16_t* values, std::int32_t count, std::int32_t stride) noexcept;
void addInt16ToFloat(float* out, const std::int16_t* values, std::int32_t count, std::int32_t stride) noexcept;

/** Three bytes per value, the most significant first when bigEndian. */
void int24ToFloat(float* out, const std::uint8_t* bytes, std::int32_t count, bool bigEndian,
                  std::int32_t stride) noexcept;
void addInt24ToFloat(float* out, const std::uint8_t* bytes, std::int32_t count, bool bigEndian,
                     std::int32_t stride) noexcept;

/**
    Three bytes per value, least significant first: x x 2^23 (plus the difference of two
    successive uniform draws with dither), held to the 24-bit range; negative values
    are written one step lower than truncated, so -1.0 gives 00 00 80. NaN writes 0.
*/
void floatToInt24(std::uint8_t* out, const float* values, std::int32_t count, bool dither) noexcept;

/** False as soon as a value lies strictly between 0 and 1e-7 in magnitude. */
bool hasNoTinyValues(const float* values, std::int32_t count) noexcept;

} // namespace Fenn::Q7M
