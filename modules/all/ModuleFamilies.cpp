#include "modules/all/ModuleFamilies.h"

#include "bridge/BridgeCreators.h"
#include "bridge/BridgedEffects.h"
#include "engine/modules/registry/PluginFactory.h"
#include "modules/chains/ChainCreators.h"
#include "modules/chains/ChainFamily.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/EffectFamily.h"
#include "modules/filters/FilterCreators.h"
#include "modules/filters/FilterFamily.h"
#include "modules/modulators/ModulatorCreators.h"
#include "modules/modulators/ModulatorFamily.h"
#include "modules/oscillators/OscillatorCreators.h"
#include "modules/oscillators/OscillatorFamily.h"
#include "modules/reverbs/ReverbCreators.h"
#include "modules/reverbs/ReverbFamily.h"
#include "modules/routing/RoutingCreators.h"
#include "modules/routing/RoutingFamily.h"

#include <tuple>

namespace Znt {

namespace {

template <class... Members>
void appendMemberIds(std::vector<std::string>& ids, std::tuple<Members...>*)
{
    (ids.emplace_back(Members::id), ...);
}

template <class... Members>
void appendBridgedIds(std::vector<std::string>& ids, std::tuple<Members...>*)
{
    (ids.push_back(std::string("@Q7") + Members::className), ...);
}

} // namespace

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

std::vector<std::string> listedModuleIds()
{
    std::vector<std::string> ids;
    appendMemberIds(ids, static_cast<ChainFamily*>(nullptr));
    appendMemberIds(ids, static_cast<FilterFamily*>(nullptr));
    appendBridgedIds(ids, static_cast<BuiltBridgedEffects*>(nullptr));
    appendMemberIds(ids, static_cast<EffectFamily*>(nullptr));
    appendMemberIds(ids, static_cast<ReverbFamily*>(nullptr));
    appendMemberIds(ids, static_cast<ModulatorFamily*>(nullptr));
    appendMemberIds(ids, static_cast<OscillatorFamily*>(nullptr));
    appendMemberIds(ids, static_cast<RoutingFamily*>(nullptr));
    return ids;
}

} // namespace Znt
