/*
 * Passes the ModulatorFamily tuple to attachFamily as a type, through a null pointer.
 */
#include "modules/modulators/ModulatorCreators.h"

#include "modules/modulators/ModulatorFamily.h"

namespace Znt {

void registerModulatorCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<ModulatorFamily*>(nullptr));
}

} // namespace Znt
