#pragma once

namespace Fenn::Q7M {

/** Coefficient of a one-pole low-pass y += c (x - y) for a cutoff x given as a
    fraction of the sample rate: x ((x² - x) 17.7 + 2π), close to 1 - e^(-2πx). The
    effects' base and the smoothed biquad's coefficient glide share it. */
inline float onePoleCoefficient(float x) noexcept
{
    return x * ((x * x - x) * 17.7f + 6.2831855f);
}

} // namespace Fenn::Q7M
