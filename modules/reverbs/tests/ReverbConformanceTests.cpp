#include "engine/modules/testing/ModuleConformance.h"
#include "modules/reverbs/ReverbCreators.h"
#include "modules/reverbs/ZntOrbitVerb.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerReverbCreators(factory);
}

namespace Znt::Testing {

// Every reverb module of this family; a new one joins by adding its class.
using ReverbModules = ::testing::Types<ZntOrbitVerb>;
INSTANTIATE_TYPED_TEST_SUITE_P(ReverbConformance, ModuleConformance, ReverbModules);

} // namespace Znt::Testing
