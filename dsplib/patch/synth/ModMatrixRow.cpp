/*
 * Writes a smoothing modifier's time as text through kxParameterTypeExp, except at the top of the
 * range, where the number becomes "inf" and the unit goes blank.
 */
#include "dsplib/patch/synth/ModMatrixRow.h"

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

ModMatrixRow::kxParameterTypeExpInf::kxParameterTypeExpInf() : kxParameterTypeExp("s", nullptr, 0.01f, 100.0f) {}

void ModMatrixRow::kxParameterTypeExpInf::valueToText(float value, char* text, std::size_t size) const
{
    if (value >= 0.99f)
        kxCopyTextInto(text, size, "inf");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

void ModMatrixRow::kxParameterTypeExpInf::getUnitText(float value, char* text, std::size_t size) const
{
    // Must share the threshold of valueToText, or the display could read "inf s".
    if (value >= 0.99f)
        kxCopyTextInto(text, size, "");
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

} // namespace Fenn::Q7M
