#include "modules/filters/FilterCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/filters/ZntButterFilter.h"
#include "modules/filters/ZntKelFilter.h"
// Formant, RC multi and the pole and zero filters.
#include "modules/filters/FormantFilterEffect.h"
#include "modules/filters/OneZeroLowpassEffect.h"
#include "modules/filters/TwoPolesLowpassEffect.h"
#include "modules/filters/TwoZeroesHighpassEffect.h"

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
}

} // namespace Znt
