#include "engine/modules/testing/ModuleConformance.h"
#include "modules/filters/FilterCreators.h"
#include "modules/filters/ZntButterFilter.h"
#include "modules/filters/ZntKelFilter.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerFilterCreators(factory);
}

namespace Znt::Testing {

// Every filter module of this family; a new one joins by adding its class.
using FilterModules =
    ::testing::Types<ZntButterFilter::ButterFilter12, ZntButterFilter::ButterFilter24, Filter::ZntKelFilter>;
INSTANTIATE_TYPED_TEST_SUITE_P(FilterConformance, ModuleConformance, FilterModules);

} // namespace Znt::Testing
