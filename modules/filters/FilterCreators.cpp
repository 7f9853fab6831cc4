#include "modules/filters/FilterCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/filters/ZntButterFilter.h"
#include "modules/filters/ZntKelFilter.h"

namespace Znt {

void registerFilterCreators(PluginFactory& factory)
{
    factory.attachCreator("@TRF0", &createModule<ZntButterFilter::ButterFilter12, ZntEffect>);
    factory.attachCreator("@TRF", &createModule<ZntButterFilter::ButterFilter24, ZntEffect>);
    factory.attachCreator("@KELF", &createModule<Filter::ZntKelFilter, ZntEffect>);
}

} // namespace Znt
