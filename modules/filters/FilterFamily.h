#pragma once

#include "engine/modules/registry/FamilyMember.h"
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
#include "modules/filters/XPanderFilterEffect.h"

#include <tuple>

namespace Znt {

// The filter modules, one line each: registerFilterCreators attaches their creators to their rows of
// the module table, the family's conformance suite checks every one and the benchmark times them. A
// new module adds its line here (with its include) and its row of the table.
// clang-format off
using FilterFamily = std::tuple<
    Member<ZntButterFilter::ButterFilter12>,
    Member<ZntButterFilter::ButterFilter24>,
    Member<Filter::ZntKelFilter>,
    // Analog-model filters: OTA, SH-101 and the Vellum family.
    Member<Filter::ZntOtaFilter>,
    Member<Filter::ZntSh101Filter>,
    Member<Filter::ZntVellumVa1Filter>,
    Member<Filter::ZntVellumSVFFilter>,
    Member<Filter::ZntVellumKorg35Filter>,
    Member<Filter::ZntVellumTarrowFilter>,
    Member<Filter::ZntVellumDiodeFilter>,
    // Formant, RC multi and the pole and zero filters.
    Member<FormantFilterEffect>,
    Member<OneZeroLowpassEffect>,
    Member<TwoPolesLowpassEffect>,
    Member<TwoZeroesHighpassEffect>,
    // State-variable and XPander filters.
    Member<Filter::ZntSvf12>,
    Member<Filter::ZntSvf24>,
    Member<XPanderFilterEffect>>;
// clang-format on

} // namespace Znt
