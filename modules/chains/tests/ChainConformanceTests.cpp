#include "engine/modules/testing/ModuleConformance.h"
#include "modules/chains/ChainCreators.h"
#include "modules/chains/ChainFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerChainCreators(factory);
}

namespace Znt::Testing {

namespace {

// Two echoes side by side: in the default parallel mode each is a branch of its own.
struct TwoEchoes
{
    static void addTo(ZntPlugin& module)
    {
        auto& chain = static_cast<ParallelEffectChain&>(module);
        chain.addEffect(echoId, module.getUID() + " Echo1");
        chain.addEffect(echoId, module.getUID() + " Echo2");
    }
    static constexpr void (*add)(ZntPlugin& module) = &addTo;
};

} // namespace

template <>
struct ChildrenForChecks<ParallelEffectChain> : TwoEchoes
{
};
template <>
struct ChildrenForChecks<EffectsBus> : TwoEchoes
{
};

// Every module of the family's list.
using ChainModules = ModulesOf<ChainFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(ChainConformance, ModuleConformance, ChainModules);

} // namespace Znt::Testing
