#include "engine/modules/filters/ZntFilter.h"

namespace Znt {

void ZntFilter::setParameter(int index, float value)
{
    ZntEffect::setParameter(index, value);
    if (affectsResponse(index))
        responseChangeCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Znt
