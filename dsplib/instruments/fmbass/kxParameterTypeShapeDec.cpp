/*
 * Shows a word instead of a number at both ends of the normalised range and leaves the values
 * between to the exponential base type.
 */
#include "dsplib/instruments/fmbass/kxParameterTypeShapeDec.h"

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterTypeShapeDec::kxParameterTypeShapeDec() : kxParameterTypeExp("s", nullptr, 0.001f, 4.0f) {}

void kxParameterTypeShapeDec::valueToText(float value, char* text, std::size_t size) const
{
    if (value < 0.005f)
        kxCopyTextInto(text, size, "Transient");
    else if (value > 0.995f)
        kxCopyTextInto(text, size, "Inf");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

void kxParameterTypeShapeDec::getUnitText(float value, char* text, std::size_t size) const
{
    // Must keep the limits of valueToText, or a word would gain a unit.
    if (value < 0.005f || value > 0.995f)
        kxCopyTextInto(text, size, "");
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

} // namespace Fenn::Q7M
