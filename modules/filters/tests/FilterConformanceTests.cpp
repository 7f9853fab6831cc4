#include "engine/modules/testing/ModuleConformance.h"
#include "modules/filters/FilterCreators.h"
#include "modules/filters/FilterFamily.h"
#include "modules/filters/tests/XPanderConformanceTraits.h"

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerFilterCreators(factory);
}

namespace Znt::Testing {

// Formant, RC multi and the pole and zero filters: Mode and the radius show only their values.
template <>
struct UnnamedParameters<OneZeroLowpassEffect>
{
    static bool contains(int index) { return index == OneZeroLowpassEffect::Mode; }
};
template <>
struct UnnamedParameters<TwoPolesLowpassEffect>
{
    static bool contains(int index) { return index == PoleZeroFilter::Radius; }
};
template <>
struct UnnamedParameters<TwoZeroesHighpassEffect>
{
    static bool contains(int index) { return index == PoleZeroFilter::Radius; }
};

// Every module of the family's list.
using FilterModules = ModulesOf<FilterFamily>::Types;
INSTANTIATE_TYPED_TEST_SUITE_P(FilterConformance, ModuleConformance, FilterModules);

} // namespace Znt::Testing
