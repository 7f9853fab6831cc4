#pragma once

#include "dsplib/core/kxParameterTypeCurves.h"

namespace Fenn::Q7M {

/** The FM bass's AM-shape decay: exponential 0.001..4 s, shown "Transient" below 0.005
    and "Inf" (no decay) above 0.995, without a unit at either end. */
class kxParameterTypeShapeDec : public kxParameterTypeExp
{
public:
    kxParameterTypeShapeDec();

    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;
};

} // namespace Fenn::Q7M
