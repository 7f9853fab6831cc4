#include "dsplib/effects/beat/GrooveOffset.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

void GrooveOffset::setLength(double beats) noexcept
{
    // A length under a sixteenth would be 0 steps and a division by zero in offsetAt.
    const double steps = std::trunc(beats * 4.0 + 0.1);
    length_ = steps >= 1.0 ? static_cast<std::int32_t>(std::min(steps, 1.0e9)) : 1;
}

void GrooveOffset::setGroove(const float* record) noexcept
{
    if (record == nullptr)
        return;
    std::copy_n(record, numSteps, offsets_);
    endValue_ = offsets_[0];
}

double GrooveOffset::offsetAt(double positionBeats, std::int64_t* pattern) const noexcept
{
    double sixteenths = positionBeats * 4.0;
    // A position no 64-bit count holds (or NaN) reads as the start of the pattern.
    if (!(std::fabs(sixteenths) < 9.0e18))
        sixteenths = 0.0;
    const double whole = std::trunc(sixteenths);
    const double fraction = sixteenths - whole;
    const auto b = static_cast<std::int64_t>(whole);
    if (pattern != nullptr)
        *pattern = b / length_;
    const auto k = static_cast<int>((b % length_) & (numSteps - 1));
    const float next = k == numSteps - 1 ? endValue_ : offsets_[k + 1];
    const float difference = next - offsets_[k];
    return static_cast<double>(offsets_[k]) + fraction * static_cast<double>(difference);
}

} // namespace Fenn::Q7M
