#pragma once

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

/** The mix of a patch modulator's two sources, shown as "75:25" (first : second). */
class kxParameterTypeModSourceMix : public kxParameterTypeFloat
{
public:
    kxParameterTypeModSourceMix();

    void valueToText(float value, char* text, std::size_t size) const override;
};

} // namespace Fenn::Q7M
