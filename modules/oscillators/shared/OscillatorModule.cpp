/*
 * Answers each parameter query by index: the oscillator base handles the first NumOscParameters
 * indices and those out of range, the module's own table handles the rest.
 */
#include "modules/oscillators/shared/OscillatorModule.h"

namespace Znt::Osc {

OscillatorModule::OscillatorModule(InstrumentContext* instrument, const std::string& name,
                                   std::span<const OwnParameter> own)
    : ZntOsc(instrument, name), ownParameters(own)
{
}

std::string OscillatorModule::getParameterName(int index)
{
    // With 11 base parameters, index 13 reads table entry 2; a negative or too large index falls
    // through to the base.
    if (index >= NumOscParameters && index < getNumParameters())
        return ownParameters[static_cast<std::size_t>(index - NumOscParameters)].name;
    return ZntOsc::getParameterName(index);
}

float OscillatorModule::getParameterDefaultValue(int index)
{
    if (index >= NumOscParameters && index < getNumParameters())
        return ownParameters[static_cast<std::size_t>(index - NumOscParameters)].fallback;
    return ZntOsc::getParameterDefaultValue(index);
}

std::string OscillatorModule::getGenericDisplay(int index, float value)
{
    return ZntPlugin::getParameterDisplay(index, value);
}

} // namespace Znt::Osc
