/*
 * Reshapes a curve function according to a drag. start and move only record the drag; apply does
 * the work, shifting the position at which the source curve is read or changing the value it
 * returned.
 */
#include "framework/display/ICurveDisplayer.h"

#include <algorithm>

namespace Tamber {

void ICurveDisplayer::PwmDeformer::start(float x, float y)
{
    anchorX_ = x;
    anchorY_ = y;
}

void ICurveDisplayer::PwmDeformer::move(float x, float y)
{
    if (x != 0.0f && x != 1.0f)
        pivot_ = x;
    currentY_ = y;
}

float ICurveDisplayer::PwmDeformer::apply(const Curve& curve, float x)
{
    // With anchorX_ 0.5 and pivot_ 0.75, x = 0.375 reads the source at 0.25 and x = 0.75 reads it
    // at 0.5.
    const float source =
        x <= pivot_ ? x / pivot_ * anchorX_ : anchorX_ + (1.0f - anchorX_) * (x - pivot_) / (1.0f - pivot_);
    const float distance = x - anchorX_;
    // A bump of half-width 0.05 over the grabbed point.
    const float bump = (currentY_ - anchorY_) * 0.0025f / (distance * distance + 0.0025f);
    return std::clamp(curve(source) + bump, -1.0f, 1.0f);
}

void ICurveDisplayer::SyncDeformer::move(float x, float)
{
    syncPosition_ = x;
}

float ICurveDisplayer::SyncDeformer::apply(const Curve& curve, float x)
{
    // At syncPosition_ 0.25, x = 0.625 reads the source at 0.375 / 0.75 = 0.5. With syncPosition_
    // 1, an x up to 1 never reaches the division.
    return x <= syncPosition_ ? curve(x) : curve((x - syncPosition_) / (1.0f - syncPosition_));
}

void ICurveDisplayer::ClipDeformer::move(float, float y)
{
    level_ = y;
}

float ICurveDisplayer::ClipDeformer::apply(const Curve& curve, float x)
{
    const float value = curve(x);
    return level_ >= 0.0f ? std::min(value, level_) : std::max(value, level_);
}

} // namespace Tamber
