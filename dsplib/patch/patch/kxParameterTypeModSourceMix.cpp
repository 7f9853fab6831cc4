/*
 * Shows a mix of 0 to 1 as two whole percentages.
 */
#include "dsplib/patch/patch/kxParameterTypeModSourceMix.h"

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterTypeModSourceMix::kxParameterTypeModSourceMix() : kxParameterTypeFloat("%.2f", "", 0.0f, 100.0f) {}

void kxParameterTypeModSourceMix::valueToText(float value, char* text, std::size_t size) const
{
    // Adding 0.5 before truncation rounds to nearest: 0.256 gives 26 and "74:26". Deriving the
    // first number from the second keeps their sum at 100.
    const std::int32_t a = truncate(static_cast<double>(value) * 100.0 + 0.5);
    kxFormat(text, size, "%d:%d", 100 - a, a);
}

} // namespace Fenn::Q7M
