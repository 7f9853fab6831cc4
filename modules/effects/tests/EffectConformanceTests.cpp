/*
 * Runs the shared module conformance suite over the types in the effect family's list, after a
 * hook has registered the effect creators with the factory.
 */
#include "engine/modules/testing/ModuleConformance.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/EffectFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerEffectCreators(factory);
}

namespace Znt::Testing {

// Every module of the family's list.
using EffectModules = ModulesOf<EffectFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(EngineEffects, ModuleConformance, EffectModules);

} // namespace Znt::Testing
