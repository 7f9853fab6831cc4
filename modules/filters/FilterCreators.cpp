#include "modules/filters/FilterCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/filters/ZntButterFilter.h"
#include "modules/filters/ZntKelFilter.h"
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
