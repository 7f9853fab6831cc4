#include "engine/modules/testing/ModuleConformance.h"
#include "modules/filters/FilterCreators.h"
#include "modules/filters/ZntButterFilter.h"
#include "modules/filters/ZntKelFilter.h"
// Analog-model filters: OTA, SH-101 and the Vellum family.
#include "modules/filters/ZntOtaFilter.h"
#include "modules/filters/ZntSh101Filter.h"
#include "modules/filters/ZntVellumDiodeFilter.h"
#include "modules/filters/ZntVellumKorg35Filter.h"
#include "modules/filters/ZntVellumSVFFilter.h"
#include "modules/filters/ZntVellumTarrowFilter.h"
#include "modules/filters/ZntVellumVa1Filter.h"
// Formant, RC multi and the pole and zero filters.
#include "modules/filters/FormantFilterEffect.h"
#include "modules/filters/OneZeroLowpassEffect.h"
#include "modules/filters/TwoPolesLowpassEffect.h"
#include "modules/filters/TwoZeroesHighpassEffect.h"
#include "modules/filters/ZntSvf12.h"
#include "modules/filters/ZntSvf24.h"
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

// Every filter module of this family; a new one joins by adding its class.
using FilterModules =
    ::testing::Types<ZntButterFilter::ButterFilter12, ZntButterFilter::ButterFilter24, Filter::ZntKelFilter,
                     // Analog-model filters: OTA, SH-101 and the Vellum family.
                     Filter::ZntOtaFilter, Filter::ZntSh101Filter, Filter::ZntVellumVa1Filter, Filter::ZntVellumSVFFilter,
                     Filter::ZntVellumKorg35Filter, Filter::ZntVellumTarrowFilter, Filter::ZntVellumDiodeFilter,
                     // Formant, RC multi and the pole and zero filters.
                     FormantFilterEffect, OneZeroLowpassEffect, TwoPolesLowpassEffect, TwoZeroesHighpassEffect,
                     // State-variable and XPander filters.
                     Filter::ZntSvf12, Filter::ZntSvf24, XPanderFilterEffect>;
INSTANTIATE_TYPED_TEST_SUITE_P(FilterConformance, ModuleConformance, FilterModules);

} // namespace Znt::Testing
