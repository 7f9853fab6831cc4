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
using FilterFamily = std::tuple<
    Member<ZntButterFilter::ButterFilter12, "@TRF0">,
    Member<ZntButterFilter::ButterFilter24, "@TRF">,
    Member<Filter::ZntKelFilter, "@KELF">,
    // Analog-model filters: OTA, SH-101 and the Vellum family.
    Member<Filter::ZntOtaFilter, "@OTAF">,
    Member<Filter::ZntSh101Filter, "@SH101F">,
    Member<Filter::ZntVellumVa1Filter, "@VLMFVA1">,
    Member<Filter::ZntVellumSVFFilter, "@VLMFSVF">,
    Member<Filter::ZntVellumKorg35Filter, "@VLMFKorg35">,
    Member<Filter::ZntVellumTarrowFilter, "@VLMFTarrow">,
    Member<Filter::ZntVellumDiodeFilter, "@VLMFDiode">,
    // Formant, RC multi and the pole and zero filters.
    Member<FormantFilterEffect, "@Formant">,
    Member<OneZeroLowpassEffect, "@RCSMPL">,
    Member<TwoPolesLowpassEffect, "@2PLP">,
    Member<TwoZeroesHighpassEffect, "@2ZHP">,
    // State-variable and XPander filters.
    Member<Filter::ZntSvf12, "@SVF">,
    Member<Filter::ZntSvf24, "@SVF2">,
    Member<XPanderFilterEffect, "@XPANDF">>;

} // namespace Znt
