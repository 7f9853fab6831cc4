/*
 * Keeps one table that pairs each module family's registration function with a function that
 * appends that family's identifiers. Registration and listing both walk the table from its first
 * row to its last, so identifiers come out in the order in which the families attach. The
 * identifiers are read from the member types of each family's tuple, so listing them needs neither
 * a registry nor a module.
 */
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

// The unnamed pointer is there to let Members be deduced from the tuple type. The comma fold
// appends in tuple order, and an empty tuple appends nothing.
template <class... Members>
void appendMemberIds(std::vector<std::string>& ids, std::tuple<Members...>*)
{
    (ids.emplace_back(Members::id), ...);
}

// Bridged members are identified through their className, which bridgedModuleId turns into the
// module's identifier.
template <class... Members>
void appendBridgedIds(std::vector<std::string>& ids, std::tuple<Members...>*)
{
    (ids.push_back(bridgedModuleId(Members::className)), ...);
}

template <class List>
void appendIdsOf(std::vector<std::string>& ids)
{
    // Null is enough here: the pointer's type selects the overload's Members and its value is not
    // read.
    appendMemberIds(ids, static_cast<List*>(nullptr));
}

void appendBridgedIdsOf(std::vector<std::string>& ids)
{
    appendBridgedIds(ids, static_cast<BuiltBridgedEffects*>(nullptr));
}

// The product's families, in the order their creators attach: each one's registration
// and its list's identifiers. A new family is one row here.
struct Family
{
    void (*attach)(PluginFactory&);
    void (*appendIds)(std::vector<std::string>&);
};

constexpr Family families[] = {
    {registerChainCreators, appendIdsOf<ChainFamily>},
    {registerFilterCreators, appendIdsOf<FilterFamily>},
    {registerBridgeCreators, appendBridgedIdsOf},
    {registerEffectCreators, appendIdsOf<EffectFamily>},
    {registerReverbCreators, appendIdsOf<ReverbFamily>},
    {registerModulatorCreators, appendIdsOf<ModulatorFamily>},
    {registerOscillatorCreators, appendIdsOf<OscillatorFamily>},
    {registerRoutingCreators, appendIdsOf<RoutingFamily>},
};

} // namespace

void registerModuleFamilies(PluginFactory& factory)
{
    for (const Family& family : families)
        family.attach(factory);
}

std::vector<std::string> listedModuleIds()
{
    std::vector<std::string> ids;
    for (const Family& family : families)
        family.appendIds(ids);
    return ids;
}

} // namespace Znt
