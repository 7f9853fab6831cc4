/*
 * Runs the shared conformance suite on each module type in the oscillator family's list, with the
 * family's creators registered through the hook the suite declares.
 */
#include "engine/modules/testing/ModuleConformance.h"
#include "modules/oscillators/OscillatorCreators.h"
#include "modules/oscillators/OscillatorFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerOscillatorCreators(factory);
}

namespace Znt::Testing {

// Every module of the family's list.
using OscillatorModules = ModulesOf<OscillatorFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(OscillatorConformance, ModuleConformance, OscillatorModules);

} // namespace Znt::Testing
