/*
 * Runs the shared module conformance suite once for each type in the reverb family's list, after
 * registering the reverb creators with the suite's factory.
 */
#include "engine/modules/testing/ModuleConformance.h"
#include "modules/reverbs/ReverbCreators.h"
#include "modules/reverbs/ReverbFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerReverbCreators(factory);
}

namespace Znt::Testing {

// Every module of the family's list.
using ReverbModules = ModulesOf<ReverbFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(ReverbConformance, ModuleConformance, ReverbModules);

} // namespace Znt::Testing
