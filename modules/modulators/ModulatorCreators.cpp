#include "modules/modulators/ModulatorCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/modulators/ZntLFOExt.h"
#include "modules/modulators/ZntMacroControl.h"

namespace Znt {

void registerModulatorCreators(PluginFactory& factory)
{
    factory.attachCreator("lLFX", &createModule<ZntLFOExt, ZntModulator>);
    factory.attachCreator("lMAC", &createModule<ZntMacroControl, ZntModulator>);
}

} // namespace Znt
