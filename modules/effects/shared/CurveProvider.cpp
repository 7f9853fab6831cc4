#include "modules/effects/shared/CurveProvider.h"

#include <algorithm>
#include <utility>

namespace Znt {

CurveProvider::CurveProvider(const Tamber::ISampleDataProviderInterface& module, int count, Draw function, int valueKind)
    : draw(std::move(function)), points(static_cast<std::size_t>(std::max(count, 0)), 0.0f), kind(valueKind)
{
    if (const std::int32_t version = module.getDataVersion(); version != 0)
    {
        setDataVersion(version);
        onDataChanged();
    }
}

float CurveProvider::getSample(std::uint64_t index)
{
    return index < points.size() ? points[static_cast<std::size_t>(index)] : 0.0f;
}

void CurveProvider::onDataChanged()
{
    if (draw && !points.empty())
        draw(points);
    Tamber::SampleProvider::onDataChanged();
}

} // namespace Znt
