/*
 * Hands the factory the oscillator family by type alone, through a null pointer.
 */
#include "modules/oscillators/OscillatorCreators.h"

#include "modules/oscillators/OscillatorFamily.h"

namespace Znt {

void registerOscillatorCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<OscillatorFamily*>(nullptr));
}

} // namespace Znt
