#pragma once

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

/**
    An oscillator's start phase: 0..0.99 is 0..360 degrees ("%.0f deg"), above 0.99 a
    random phase at every note ("Random", without unit).
*/
class kxParameterTypePhase : public kxParameterTypeFloat
{
public:
    kxParameterTypePhase();

    void valueToText(float value, char* text, std::size_t size) const override;
    void getDisplayText(float value, char* text, std::size_t size) const override;
};

} // namespace Fenn::Q7M
