#include "engine/modules/testing/ModuleConformance.h"
#include "modules/chains/ChainCreators.h"
#include "modules/chains/ChainFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerChainCreators(factory);
}

namespace Znt::Testing {

// Every module of the family's list.
using ChainModules = ModulesOf<ChainFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(ChainConformance, ModuleConformance, ChainModules);

} // namespace Znt::Testing
