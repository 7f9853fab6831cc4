/*
 * Keeps a module's curve as an array of points that is redrawn whole on a data change, so that
 * reading a sample never draws.
 */
#include "modules/effects/shared/CurveProvider.h"

#include "modules/effects/shared/CurveEffect.h"

#include <algorithm>

namespace Znt {

CurveProvider::CurveProvider(CurveEffect& owner, int count)
    : module(&owner), points(static_cast<std::size_t>(std::max(count, 0)), 0.0f)
{
    if (const std::int32_t version = owner.getDataVersion(); version != 0)
    {
        setDataVersion(version);
        onDataChanged();
    }
}

float CurveProvider::getSample(std::uint64_t index)
{
    return index < points.size() ? points[static_cast<std::size_t>(index)] : 0.0f;
}

int CurveProvider::getValueKind()
{
    return module->getCurveValueKind();
}

void CurveProvider::onDataChanged()
{
    // The module is not asked to draw into an empty vector, so drawCurve can count on at least one
    // point.
    if (!points.empty())
        module->drawCurve(points);
    Tamber::SampleProvider::onDataChanged();
}

} // namespace Znt
