#include "modules/filters/FilterCreators.h"

#include "engine/modules/registry/PluginFactory.h"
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

namespace Znt {

void registerFilterCreators(PluginFactory& factory)
{
    factory.attachCreator("@TRF0", &createModule<ZntButterFilter::ButterFilter12, ZntEffect>);
    factory.attachCreator("@TRF", &createModule<ZntButterFilter::ButterFilter24, ZntEffect>);
    factory.attachCreator("@KELF", &createModule<Filter::ZntKelFilter, ZntEffect>);
    // Analog-model filters: OTA, SH-101 and the Vellum family.
    factory.attachCreator("@OTAF", &createModule<Filter::ZntOtaFilter, ZntEffect>);
    factory.attachCreator("@SH101F", &createModule<Filter::ZntSh101Filter, ZntEffect>);
    factory.attachCreator("@VLMFVA1", &createModule<Filter::ZntVellumVa1Filter, ZntEffect>);
    factory.attachCreator("@VLMFSVF", &createModule<Filter::ZntVellumSVFFilter, ZntEffect>);
    factory.attachCreator("@VLMFKorg35", &createModule<Filter::ZntVellumKorg35Filter, ZntEffect>);
    factory.attachCreator("@VLMFTarrow", &createModule<Filter::ZntVellumTarrowFilter, ZntEffect>);
    factory.attachCreator("@VLMFDiode", &createModule<Filter::ZntVellumDiodeFilter, ZntEffect>);
    // Formant, RC multi and the pole and zero filters.
    factory.attachCreator("@Formant", &createModule<FormantFilterEffect, ZntEffect>);
    factory.attachCreator("@RCSMPL", &createModule<OneZeroLowpassEffect, ZntEffect>);
    factory.attachCreator("@2PLP", &createModule<TwoPolesLowpassEffect, ZntEffect>);
    factory.attachCreator("@2ZHP", &createModule<TwoZeroesHighpassEffect, ZntEffect>);
    factory.attachCreator("@SVF", &createModule<Filter::ZntSvf12, ZntEffect>);
    factory.attachCreator("@SVF2", &createModule<Filter::ZntSvf24, ZntEffect>);
    factory.attachCreator("@XPANDF", &createModule<XPanderFilterEffect, ZntEffect>);
}

} // namespace Znt
