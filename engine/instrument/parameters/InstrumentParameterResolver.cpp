/*
 * Looks names up in the instrument on every call and keeps no table of its own.
 */
#include "engine/instrument/parameters/InstrumentParameterResolver.h"

#include "engine/instrument/ZntInstrument.h"
#include "engine/modules/base/ZntPlugin.h"

namespace Znt {

Tamber::InternalPlugin* InstrumentParameterResolver::findModuleByName(const std::string& name)
{
    return instrument.findModule(std::string(), name);
}

ModulatorLinks* InstrumentParameterResolver::getModulatorLinks(Tamber::InternalPlugin* module)
{
    // A null module casts to null, like one without links.
    return dynamic_cast<ModulatorLinks*>(module);
}

} // namespace Znt
