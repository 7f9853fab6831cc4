/*
 * Compares the working value of each control tick with the one stored by the tick before, and
 * keeps two results for the output getter to return. start() has to run first: it seeds the stored
 * value, without which the first tick would measure a jump from a leftover one.
 */
#include "modules/modulators/ZntValueDifferentiator.h"

#include <algorithm>

namespace Znt {

std::string ZntValueDifferentiator::getParameterName(int index)
{
    switch (index)
    {
    case Value: return "Value";
    case Boost: return "Boost";
    default: return ZntModulator::getParameterName(index);
    }
}

float ZntValueDifferentiator::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Value: return 1.0f;
    case Boost: return 0.0f;
    default: return ZntModulator::getParameterDefaultValue(index);
    }
}

std::string ZntValueDifferentiator::getModulationOutputName(int index)
{
    switch (index)
    {
    case Trend: return "Trend";
    case Delta: return "Delta";
    default: return {};
    }
}

void ZntValueDifferentiator::Voice::start()
{
    ModulatorVoice::start();
    previousValue = getWorkingValue(Value);
    trend = 0.0f;
    delta = 0.0f;
}

void ZntValueDifferentiator::Voice::notifySource()
{
    const float before = previousValue;
    const float now = getWorkingValue(Value);
    previousValue = now;
    // A copy without "Boost" reads it as 0: a gain of 1.
    const float gain = 1.0f + 999.0f * getWorkingValue(Boost);
    const float change = (now - before) * gain;
    // A rise from 0.50 to 0.51 with Boost 0 gives 0.505; no change gives 0.5.
    delta = change > 1.0f ? 1.0f : (std::max(change, -1.0f) + 1.0f) * 0.5f;
    // Compares the raw values, so Boost has no influence on the trend.
    if (now > before)
        trend = 1.0f;
    else if (now < before)
        trend = 0.0f;
}

float ZntValueDifferentiator::Voice::getOutputValue(unsigned output)
{
    switch (output)
    {
    case Trend: return trend;
    case Delta: return delta;
    default: return 0.0f;
    }
}

} // namespace Znt
