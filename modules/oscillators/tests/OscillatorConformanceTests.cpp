#include "engine/modules/testing/ModuleConformance.h"
#include "modules/oscillators/BrevoOsc.h"
#include "modules/oscillators/OscillatorCreators.h"
#include "modules/oscillators/VireoOsc.h"
#include "modules/oscillators/WavetableOsc.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerOscillatorCreators(factory);
}

namespace Znt::Testing {

// Every oscillator module of this family; a new one joins by adding its class.
using OscillatorModules = ::testing::Types<Osc::WavetableOsc, Osc::BrevoOsc, Osc::VireoOsc>;
INSTANTIATE_TYPED_TEST_SUITE_P(OscillatorConformance, ModuleConformance, OscillatorModules);

} // namespace Znt::Testing
