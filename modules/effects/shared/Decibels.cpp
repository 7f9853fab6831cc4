/*
 * Converts between linear gain and decibels through natural exponentials and logarithms.
 */
#include "modules/effects/shared/Decibels.h"

#include <fmt/format.h>

#include <cmath>

namespace Znt {

namespace {

constexpr float floorGain = 3.1622776e-8f; // -150 dB

} // namespace

float decibelsToGain(float decibels) noexcept
{
    // The factor is ln(10) / 20: -6 dB gives e^-0.6908 = 0.501.
    return decibels < -96.0f ? 0.0f : std::exp(decibels * 0.115129255f);
}

float gainToDecibels(float gain) noexcept
{
    // The inverse factor, 20 / ln(10); the floor keeps log away from 0.
    return gain < floorGain ? -150.0f : std::log(gain) * 8.685889f;
}

std::string gainToDecibelText(float gain)
{
    static const std::string minusInfinity = "-oo";
    if (gain < 0.001f)
        return minusInfinity;
    return fmt::format("{:.1f} dB", gainToDecibels(gain));
}

} // namespace Znt
