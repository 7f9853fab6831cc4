#pragma once

#include <cstdint>
#include <string>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxParameterType.h"

namespace TestSupport {

/** What a type shows for a normalised value, without the unit. */
inline std::string valueText(const Fenn::Q7M::kxParameterType& type, float x)
{
    char text[Fenn::Q7M::kxParameterTextSize];
    type.valueToText(x, text, sizeof text);
    return text;
}

/** The unit a type shows for a normalised value. */
inline std::string unitText(const Fenn::Q7M::kxParameterType& type, float x)
{
    char text[Fenn::Q7M::kxParameterTextSize];
    type.getUnitText(x, text, sizeof text);
    return text;
}

/** A parameter of a DSP as a host shows it at x through the descriptor the DSP answers
    now: the value and, when there is one, a blank and the unit ("-", "50 ms"). */
inline std::string shownText(Fenn::Q7M::kxDSP& dsp, std::int64_t index, float x)
{
    const Fenn::Q7M::kxParameterType& type = *dsp.getParameterInfo(index)->type;
    const std::string unit = unitText(type, x);
    return unit.empty() ? valueText(type, x) : valueText(type, x) + " " + unit;
}

} // namespace TestSupport
