/*
 * Names the two factors and defaults them to 1, so that a factor left alone passes the other one
 * through unchanged.
 */
#include "modules/modulators/ZntValueMultiplier.h"

namespace Znt {

std::string ZntValueMultiplier::getParameterName(int index)
{
    switch (index)
    {
    case Value1: return "Value1";
    case Value2: return "Value2";
    default: return ZntModulator::getParameterName(index);
    }
}

float ZntValueMultiplier::getParameterDefaultValue(int index)
{
    return index >= NumModulatorParameters ? 1.0f : ZntModulator::getParameterDefaultValue(index);
}

} // namespace Znt
