/*
 * Links a filter's parameter changes to its response display through the data version.
 */
#include "engine/modules/filters/ZntFilter.h"

#include "engine/modules/filters/FilterResponseProvider.h"

namespace Znt {

void ZntFilter::setParameter(int index, float value)
{
    // Stored first, so a display that sees the new version recomputes from the new value.
    ZntEffect::setParameter(index, value);
    if (affectsResponse(index))
        raiseDataVersion();
}

std::unique_ptr<Tamber::SampleProvider> ZntFilter::getWaveformProvider(int, int, int)
{
    return std::make_unique<FilterResponseProvider>(*this);
}

std::string ZntFilter::getWaveformName(int)
{
    return getProgramName();
}

} // namespace Znt
