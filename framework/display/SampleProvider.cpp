#include "framework/display/SampleProvider.h"

#include <cmath>

namespace Tamber {

float SampleProvider::getInterpolatedSample(double x)
{
    const std::uint64_t count = getNumSamples();
    if (count == 0 || !(x > 0.0))
        return count == 0 ? 0.0f : getSample(0);
    const double whole = std::floor(x);
    const auto index = static_cast<std::uint64_t>(whole);
    if (index + 1 >= count)
        return getSample(count - 1);
    const float a = getSample(index);
    const float b = getSample(index + 1);
    return a + static_cast<float>(x - whole) * (b - a);
}

bool SampleProvider::updateDataVersion(std::int32_t version)
{
    if (version == dataVersion_)
        return false;
    dataVersion_ = version;
    onDataChanged();
    return true;
}

void SampleProvider::onDataChanged()
{
    if (changeCallback_)
        changeCallback_(*this);
}

} // namespace Tamber
