#include "engine/modules/testing/ModuleConformance.h"
#include "modules/routing/RoutingCreators.h"
#include "modules/routing/RoutingFamily.h"

#include <string>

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

namespace {

// An echo in every band's (or part's) chain.
struct AnEchoInEveryChain
{
    static void addTo(ZntPlugin& module)
    {
        auto& effect = static_cast<BandChainsEffect&>(module);
        for (int band = 0; band < effect.getNumBands(); ++band)
            effect.getBandChain(band)->addEffect(echoId, module.getUID() + " Echo" + std::to_string(band + 1));
    }
    static constexpr void (*add)(ZntPlugin& module) = &addTo;
};

} // namespace

template <>
struct ChildrenForChecks<Crossover2BandsEffect> : AnEchoInEveryChain
{
};
template <>
struct ChildrenForChecks<Crossover3BandsEffect> : AnEchoInEveryChain
{
};
template <>
struct ChildrenForChecks<Crossover4BandsEffect> : AnEchoInEveryChain
{
};
template <>
struct ChildrenForChecks<MidSideProcessorEffect> : AnEchoInEveryChain
{
};

// Every module of the family's list.
using RoutingModules = ModulesOf<RoutingFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(RoutingConformance, ModuleConformance, RoutingModules);

} // namespace Znt::Testing
