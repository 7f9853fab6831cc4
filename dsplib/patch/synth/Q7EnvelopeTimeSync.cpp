/*
 * Relabels the inherited curve in sixteenths; typed numbers still return through the base class's
 * textToNormalised.
 */
#include "dsplib/patch/synth/Q7EnvelopeTimeSync.h"

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

Q7EnvelopeTimeSync::Q7EnvelopeTimeSync(float maxSixteenths) : Q7EnvelopeTime(maxSixteenths) {}

void Q7EnvelopeTimeSync::valueToText(float value, char* text, std::size_t size) const
{
    const double v = normalisedToValue(value);
    // From 9.995 up, two decimals would round to "10.00", so one is shown.
    kxFormat(text, size, v < 9.995 ? "%.2f" : "%.1f", v);
}

void Q7EnvelopeTimeSync::getUnitText(float, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, "/16th");
}

} // namespace Fenn::Q7M
