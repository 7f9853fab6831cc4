#include "engine/modules/testing/ModuleConformance.h"
#include "modules/modulators/ModulatorCreators.h"
#include "modules/modulators/ModulatorFamily.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerModulatorCreators(factory);
}

namespace Znt::Testing {

// The panel-preset control shows no name while it has no presets to select.
template <>
struct ParametersShownEmpty<ZntPanelPresetControl>
{
    static bool contains(int index) { return index == ZntPanelPresetControl::Preset; }
};

// Every module of the family's list.
using ModulatorModules = ModulesOf<ModulatorFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(ModulatorConformance, ModuleConformance, ModulatorModules);

} // namespace Znt::Testing
