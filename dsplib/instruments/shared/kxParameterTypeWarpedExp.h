#pragma once

#include "dsplib/core/kxParameterTypeCurves.h"

namespace Fenn::Q7M {

/**
    An exponential type whose knob is warped to spend more travel around its centre:
    the plain value is the exponential mapping of w = (1 + (2x - 1)|2x - 1|) / 2. Typed
    texts go back through the inverse warp. The envelope and glide times of the
    virtual-analog instruments (FMBass, AnaloguePoly). Example: ("s", 0.001, 100).
*/
class kxParameterTypeWarpedExp : public kxParameterTypeExp
{
public:
    kxParameterTypeWarpedExp(const char* unit, float min, float max);

    /** The warped knob position w of a normalised value x. */
    static float warp(float x) noexcept;

    float normalisedToValue(float value) const override;
    float textToNormalised(const char* text, float current) const override;
};

} // namespace Fenn::Q7M
