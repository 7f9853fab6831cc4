#include "engine/modules/testing/ModuleConformance.h"
#include "modules/routing/RoutingCreators.h"
#include "modules/routing/RoutingFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerRoutingCreators(factory);
}

namespace Znt::Testing {

// The band and part chains are modules of their own in the state: a copy gives them new uids.
template <>
struct StateCarriesChildUids<Crossover2BandsEffect>
{
    static constexpr bool value = true;
};
template <>
struct StateCarriesChildUids<Crossover3BandsEffect>
{
    static constexpr bool value = true;
};
template <>
struct StateCarriesChildUids<Crossover4BandsEffect>
{
    static constexpr bool value = true;
};
template <>
struct StateCarriesChildUids<MidSideProcessorEffect>
{
    static constexpr bool value = true;
};

// Every module of the family's list.
using RoutingModules = ModulesOf<RoutingFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(RoutingConformance, ModuleConformance, RoutingModules);

} // namespace Znt::Testing
