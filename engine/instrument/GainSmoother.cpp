#include "engine/instrument/GainSmoother.h"

#include <cmath>

namespace Znt {

void GainSmoother::setTarget(float value) noexcept
{
    target = value;
    const double distance = std::fabs(static_cast<double>(value) - static_cast<double>(current)) * 0.002;
    snapThreshold = distance < 1e-6 ? 1e-6f : static_cast<float>(distance);
    done = value == current;
}

void GainSmoother::settle() noexcept
{
    if (snapThreshold > std::fabs(target - current))
    {
        snap();
        return;
    }
    // A value still on its way must not turn denormal.
    current = (current + 1e-24f) - 1e-24f;
}

} // namespace Znt
