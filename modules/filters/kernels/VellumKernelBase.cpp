#include "modules/filters/kernels/VellumKernelBase.h"

#include <cmath>
#include <numbers>

namespace Znt::Filter {

float VellumKernelBase::prewarpedGainDouble() const noexcept
{
    return static_cast<float>(std::tan(2.0 * std::numbers::pi * static_cast<double>(fc) * static_cast<double>(halfSamplePeriod)));
}

float VellumKernelBase::prewarpedGainSingle() const noexcept
{
    return std::tan(6.2831855f * fc * halfSamplePeriod);
}

} // namespace Znt::Filter
