#include "engine/modules/testing/ModuleConformance.h"
#include "modules/routing/BusSendEffect.h"
#include "modules/routing/Crossover2BandsEffect.h"
#include "modules/routing/Crossover3BandsEffect.h"
#include "modules/routing/Crossover4BandsEffect.h"
#include "modules/routing/MidSideProcessorEffect.h"
#include "modules/routing/RoutingCreators.h"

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

// Every routing module, its chains empty; a new one joins by adding its class.
using RoutingModules = ::testing::Types<Crossover2BandsEffect, Crossover3BandsEffect, Crossover4BandsEffect,
                                        MidSideProcessorEffect, BusSendEffect>;
INSTANTIATE_TYPED_TEST_SUITE_P(RoutingConformance, ModuleConformance, RoutingModules);

} // namespace Znt::Testing
