/*
 * Shows a phase value as degrees, or as "Random" above 0.99. The range up to 0.99 is stretched
 * over the full circle, so 0.495 reads 180 and 0.99 itself still reads 360.
 */
#include "dsplib/instruments/deverozorozaz2/kxParameterTypePhase.h"

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterTypePhase::kxParameterTypePhase() : kxParameterTypeFloat("%.0f", "deg", 0.0f, 1.0f) {}

void kxParameterTypePhase::valueToText(float value, char* text, std::size_t size) const
{
    if (value > 0.99f)
        kxCopyTextInto(text, size, "Random");
    else
        kxFormat(text, size, "%.0f", static_cast<double>(value * 360.0f / 0.99f));
}

void kxParameterTypePhase::getDisplayText(float value, char* text, std::size_t size) const
{
    if (value > 0.99f)
        valueToText(value, text, size); // a random phase has no unit
    else
        kxParameterTypeFloat::getDisplayText(value, text, size);
}

} // namespace Fenn::Q7M
