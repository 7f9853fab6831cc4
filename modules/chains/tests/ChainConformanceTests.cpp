#include "modules/chains/ChainCreators.h"
#include "modules/chains/EffectsBus.h"
#include "modules/chains/ParallelEffectChain.h"
#include "engine/modules/testing/ModuleConformance.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerChainCreators(factory);
}

namespace Znt::Testing {

// The effect containers, empty: what every module must do, they do without children.
using ChainModules = ::testing::Types<ParallelEffectChain, EffectsBus>;
INSTANTIATE_TYPED_TEST_SUITE_P(ChainConformance, ModuleConformance, ChainModules);

} // namespace Znt::Testing
