/*
 * Converts packed integer samples to floats and back in plain loops. The readers scale by a power
 * of two and either overwrite the output or add to it, while the 24-bit path first assembles each
 * value with load24. floatToInt24 goes the other way, with optional dither and clamping, and keeps
 * no state between calls.
 */
#include "dsplib/patch/wav/PcmConversion.h"

#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

constexpr float scale16 = 0x1p-15f;
constexpr float scale24 = 0x1p-23f;

std::int32_t load24(const std::uint8_t* b, bool bigEndian) noexcept
{
    const std::uint32_t u = bigEndian ? (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2]
                                      : (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
    // Shifting up and back down copies bit 23 into the top byte: FF FF FF becomes 0xFFFFFF00,
    // which is -256, and then -1.
    return static_cast<std::int32_t>(u << 8) >> 8;
}

} // namespace

void int16ToFloat(float* out, const std::int16_t* values, std::int32_t count, std::int32_t stride) noexcept
{
    for (std::int32_t k = 0; k < count; ++k)
        out[std::int64_t{k} * stride] = values[k] * scale16;
}

void addInt16ToFloat(float* out, const std::int16_t* values, std::int32_t count, std::int32_t stride) noexcept
{
    // Mixes into what is there, so the output must already hold valid values.
    for (std::int32_t k = 0; k < count; ++k)
        out[std::int64_t{k} * stride] += values[k] * scale16;
}

void int24ToFloat(float* out, const std::uint8_t* bytes, std::int32_t count, bool bigEndian,
                  std::int32_t stride) noexcept
{
    for (std::int32_t k = 0; k < count; ++k)
        out[std::int64_t{k} * stride] = static_cast<float>(load24(bytes + 3 * std::int64_t{k}, bigEndian)) * scale24;
}

void addInt24ToFloat(float* out, const std::uint8_t* bytes, std::int32_t count, bool bigEndian,
                     std::int32_t stride) noexcept
{
    for (std::int32_t k = 0; k < count; ++k)
        out[std::int64_t{k} * stride] += static_cast<float>(load24(bytes + 3 * std::int64_t{k}, bigEndian)) * scale24;
}

void floatToInt24(std::uint8_t* out, const float* values, std::int32_t count, bool dither) noexcept
{
    float previous = 0.0f;
    for (std::int32_t k = 0; k < count; ++k)
    {
        double v = static_cast<double>(values[k]) * 8388608.0;
        if (dither)
        {
            const float r = randomUnipolar();
            // Each draw is added once and subtracted from the next sample, so over a block the
            // noise sums to just the last draw.
            v += static_cast<double>(r) - previous;
            previous = r;
        }
        std::int32_t i = 0;
        // NaN fails both range comparisons below and would reach the integer cast, which is
        // undefined for it.
        if (std::isnan(v))
            i = 0;
        else if (v >= 0.0)
            i = v >= 8388608.0 ? 8388607 : static_cast<std::int32_t>(v);
        else if (v < -8388607.0 - 1.0)
            i = -8388608;
        else
        {
            const auto t = static_cast<std::int32_t>(v);
            // A value of -1.5 truncates to -1 and is stored as -2; the test keeps the lowest value
            // from stepping out of the 24-bit range.
            i = t < -8388607 ? -8388608 : t - 1;
        }
        const auto u = static_cast<std::uint32_t>(i);
        out[3 * std::int64_t{k}] = static_cast<std::uint8_t>(u);
        out[3 * std::int64_t{k} + 1] = static_cast<std::uint8_t>(u >> 8);
        out[3 * std::int64_t{k} + 2] = static_cast<std::uint8_t>(u >> 16);
    }
}

bool hasNoTinyValues(const float* values, std::int32_t count) noexcept
{
    for (std::int32_t k = 0; k < count; ++k)
    {
        const float a = std::fabs(values[k]);
        // Exact zeros pass, and so does NaN, as it fails both comparisons.
        if (a > 0.0f && a < 1e-7f)
            return false;
    }
    return true;
}

} // namespace Fenn::Q7M
