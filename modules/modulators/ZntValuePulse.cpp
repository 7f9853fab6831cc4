/*
 * Raises a pulse in setParameter() and clears it in render().
 */
#include "modules/modulators/ZntValuePulse.h"

namespace Znt {

std::string ZntValuePulse::getParameterName(int index)
{
    return index == Value ? "Value" : ZntModulator::getParameterName(index);
}

float ZntValuePulse::getParameterDefaultValue(int index)
{
    return index >= NumModulatorParameters ? 1.0f : ZntModulator::getParameterDefaultValue(index);
}

bool ZntValuePulse::Voice::render(float**, float**, int, int) noexcept
{
    pulseValue = 0.0f;
    return true;
}

void ZntValuePulse::Voice::setParameter(int index, float value, float previous)
{
    ModulatorVoice::setParameter(index, value, previous);
    // With pulseValue at 0, setting 0.8 stores 0.8; before the next render, another 0.8 gives 0,
    // but 0.6 replaces it.
    if (index == Value)
        pulseValue = value == pulseValue ? 0.0f : value;
}

} // namespace Znt
