#include "modules/all/ModuleFamilies.h"

#include "bridge/BridgeCreators.h"
#include "modules/chains/ChainCreators.h"
#include "engine/modules/registry/PluginFactory.h"
#include "modules/effects/EffectCreators.h"
#include "modules/filters/FilterCreators.h"
#include "modules/modulators/ModulatorCreators.h"
#include "modules/oscillators/OscillatorCreators.h"
#include "modules/reverbs/ReverbCreators.h"
#include "modules/routing/RoutingCreators.h"

namespace Znt {

void registerModuleFamilies(PluginFactory& factory)
{
    registerChainCreators(factory);
    registerFilterCreators(factory);
    registerBridgeCreators(factory);
    registerEffectCreators(factory);
    registerReverbCreators(factory);
    registerModulatorCreators(factory);
    registerOscillatorCreators(factory);
    registerRoutingCreators(factory);
}

} // namespace Znt
