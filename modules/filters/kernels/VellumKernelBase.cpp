#include "modules/filters/kernels/VellumKernelBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Znt::Filter {

namespace {

// The prewarp's angle π·fc/fs at the highest cutoff a kernel takes, 0.49 of the rate:
// at the rate's Nyquist the tangent is infinite and past it negative, so a top cutoff
// at a low sample rate stays just below it instead of running the kernel away.
constexpr double maxPrewarpAngle = 0.49 * std::numbers::pi;

} // namespace

float VellumKernelBase::prewarpedGainDouble() const noexcept
{
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(fc) * static_cast<double>(halfSamplePeriod);
    return static_cast<float>(std::tan(std::min(angle, maxPrewarpAngle)));
}

float VellumKernelBase::prewarpedGainSingle() const noexcept
{
    return std::tan(std::min(6.2831855f * fc * halfSamplePeriod, static_cast<float>(maxPrewarpAngle)));
}

} // namespace Znt::Filter
