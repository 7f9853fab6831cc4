/*
 * Answers the host's questions about the shared parameters by index and passes any index other
 * than Cutoff and Radius to ZntFilter. Cutoff's text and the pair's angle both come from
 * fixedCutoffFrequency, so display and sound agree.
 */
#include "modules/filters/polezero/PoleZeroFilter.h"

#include "framework/display/ValueTexts.h"
#include "modules/filters/shared/FixedCutoff.h"

#include <cmath>
#include <fmt/format.h>

namespace Znt {

PoleZeroFilter::PoleZeroFilter(InstrumentContext* instrument, const std::string& name) : ZntFilter(instrument, name)
{
    setDataVersion(1);
}

PoleZeroFilter::~PoleZeroFilter() = default;

std::string PoleZeroFilter::getParameterName(int index)
{
    switch (index)
    {
    case Cutoff: return "Cutoff";
    case Radius: return std::string();
    default: return ZntFilter::getParameterName(index);
    }
}

float PoleZeroFilter::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff: return 0.5f;
    case Radius: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

// A Radius of 0.125 gives 12.5 and reads "12"; 0.375 gives 37.5 and reads "38".
std::string PoleZeroFilter::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Cutoff: return Tamber::formatFrequency(fixedCutoffFrequency(value));
    // The nearest whole number of 100·v, ties to even, without a unit (+0 turns -0 into 0).
    case Radius: return fmt::format("{}", std::nearbyint(100.0f * value) + 0.0f);
    default: return ZntFilter::getParameterDisplay(index, value);
    }
}

// Not limited here: PolePair::approximateCosine caps it at 0.499. 1000 Hz at 48 kHz gives about
// 0.0208.
float PoleZeroFilter::normalisedFrequency(float value)
{
    return fixedCutoffFrequency(value) * getInverseSampleRate();
}

} // namespace Znt
