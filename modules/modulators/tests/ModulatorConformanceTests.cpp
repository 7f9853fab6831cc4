#include "engine/modules/testing/ModuleConformance.h"
#include "modules/modulators/ModulatorCreators.h"
#include "modules/modulators/ZntBeatClock.h"
#include "modules/modulators/ZntCurveInterpolator.h"
#include "modules/modulators/ZntDiscreteValueMapper.h"
#include "modules/modulators/ZntExtendedEnvelope.h"
#include "modules/modulators/ZntLFOExt.h"
#include "modules/modulators/ZntLorenzLFO.h"
#include "modules/modulators/ZntMacroControl.h"
#include "modules/modulators/ZntPolyPressure.h"
#include "modules/modulators/ZntRosslerLFO.h"
#include "modules/modulators/ZntSmoother.h"
#include "modules/modulators/ZntValueAdder.h"
#include "modules/modulators/ZntValueDifferentiator.h"
#include "modules/modulators/ZntValueMultiplier.h"
#include "modules/modulators/ZntValuePulse.h"
#include "modules/modulators/ZntValueSelector.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerModulatorCreators(factory);
}

namespace Znt::Testing {

// Every modulator module of this family; a new one joins by adding its class.
using ModulatorModules = ::testing::Types<ZntLFOExt, ZntMacroControl, ZntExtendedEnvelope, ZntLorenzLFO,
                                         ZntRosslerLFO, ZntBeatClock, ZntPolyPressure,
                                         ZntCurveInterpolator, ZntDiscreteValueMapper, ZntValueAdder,
                                         ZntValueDifferentiator, ZntValueMultiplier, ZntValuePulse,
                                         ZntValueSelector, ZntSmoother>;
INSTANTIATE_TYPED_TEST_SUITE_P(ModulatorConformance, ModuleConformance, ModulatorModules);

} // namespace Znt::Testing
