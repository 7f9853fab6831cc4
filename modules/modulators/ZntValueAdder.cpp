/*
 * Sums the voice's four working values once per control tick and keeps the result, which the
 * output getter hands back unchanged until the next tick. Bipolar is read afresh through
 * isBipolarSum() by the sum, the bipolar flag and the display, so all three follow the switch.
 */
#include "modules/modulators/ZntValueAdder.h"

#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Znt {

std::string ZntValueAdder::getParameterName(int index)
{
    if (index >= Value1 && index <= Value4)
        return fmt::format("Value{}", index - Value1 + 1);
    if (index == Bipolar)
        return "Bipolar";
    return ZntModulator::getParameterName(index);
}

float ZntValueAdder::getParameterDefaultValue(int index)
{
    return index >= NumModulatorParameters ? 0.0f : ZntModulator::getParameterDefaultValue(index);
}

bool ZntValueAdder::isParameterBipolar(int index)
{
    if (index >= Value1 && index <= Value4)
        return isBipolarSum();
    return ZntModulator::isParameterBipolar(index);
}

std::string ZntValueAdder::getParameterDisplay(int index, float value)
{
    if (index >= Value1 && index <= Value4)
    {
        // Whole percents, halves to even.
        const auto percent = static_cast<int>(std::nearbyint(value * 100.0f));
        return fmt::format("{}", isBipolarSum() ? percent - 50 : percent);
    }
    if (index == Bipolar)
        return Tamber::formatOnOff(value);
    return ZntModulator::getParameterDisplay(index, value);
}

void ZntValueAdder::Voice::notifySource()
{
    float total = 0.0f;
    for (int index = Value1; index <= Value4; ++index)
        total += getWorkingValue(index);
    // Four values resting at 0.5 total 2, so taking 2 away leaves the summed offsets: 0.7, 0.6,
    // 0.5 and 0.5 give 0.3, output as 0.8.
    if (static_cast<ZntValueAdder*>(getModulator())->isBipolarSum())
        sum = std::clamp(total - 2.0f, -0.5f, 0.5f) + 0.5f;
    else
        sum = std::min(total, 1.0f);
}

} // namespace Znt
