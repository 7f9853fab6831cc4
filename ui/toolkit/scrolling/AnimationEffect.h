#pragma once

#include "platform/gui/CAnimator.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace Tamber {

// A timing function from a start to an end value along an easing curve over a duration.
class AnimationEffect : public VSTGUI::ITimingFunction
{
public:
    using Easing = std::function<float(float)>;

    AnimationEffect(float start, float end, Easing easing, uint32_t durationMs)
        : start_(start), end_(end), easing_(std::move(easing)), duration_(durationMs)
    {
    }

    float getPosition(uint32_t milliseconds) override
    {
        const float t =
            duration_ == 0 ? 1.0f : std::min(1.0f, static_cast<float>(milliseconds) / static_cast<float>(duration_));
        return start_ + (end_ - start_) * easing_(t);
    }
    bool isDone(uint32_t milliseconds) override { return milliseconds >= duration_; }

private:
    float start_;
    float end_;
    Easing easing_;
    uint32_t duration_;
};

} // namespace Tamber
