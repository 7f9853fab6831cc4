#include "bridge/BridgeCreators.h"
#include "bridge/ZntQ7Effect.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "engine/modules/testing/ModuleConformance.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerBridgeCreators(factory);
}

namespace Znt::Testing {

// Every bridged effect whose library class exists; a row turned on joins with its member.
using BridgedModules = ::testing::Types<ZntQ7Effect<Fenn::Q7M::Chorus>, ZntQ7Effect<Fenn::Q7M::Compressor>,
                                        ZntQ7Effect<Fenn::Q7M::Delay>, ZntQ7Effect<Fenn::Q7M::ParametricEQ>>;
INSTANTIATE_TYPED_TEST_SUITE_P(BridgeConformance, ModuleConformance, BridgedModules);

} // namespace Znt::Testing
