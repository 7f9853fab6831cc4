#include "engine/project/description/ZentraParametersDescription.h"

#include <algorithm>

namespace Tamber {

std::int32_t ZentraParametersDescription::getNumParameters() const
{
    return static_cast<std::int32_t>(parameters.size());
}

std::string ZentraParametersDescription::getParameterName(std::int32_t index) const
{
    const auto found = parameters.find(index);
    return found != parameters.end() ? found->second.name : std::string();
}

bool ZentraParametersDescription::isAutomatable(std::int32_t index) const
{
    const auto found = parameters.find(index);
    return found != parameters.end() && found->second.automatable;
}

bool ZentraParametersDescription::hasProperty(std::int32_t index, std::int32_t kind) const
{
    const auto found = parameters.find(index);
    return found != parameters.end() && found->second.kinds.count(kind) != 0;
}

std::optional<float> ZentraParametersDescription::getDeclaredDefault(std::int32_t index) const
{
    const auto found = parameters.find(index);
    return found != parameters.end() ? found->second.declaredDefault : std::nullopt;
}

float ZentraParametersDescription::getAnnouncedDefault(std::int32_t index) const
{
    return getDeclaredDefault(index).value_or(0.0f);
}

std::string ZentraParametersDescription::getParameterId(std::int32_t index) const
{
    const auto found = parameters.find(index);
    return found != parameters.end() ? found->second.id : std::string();
}

std::optional<std::int32_t> ZentraParametersDescription::firstAnnouncedDifference(
    const ZentraParametersDescription& other) const
{
    const std::int32_t count = std::max(getNumParameters(), other.getNumParameters());
    for (std::int32_t index = 0; index < count; ++index)
    {
        const auto mine = parameters.find(index);
        const auto theirs = other.parameters.find(index);
        if (mine == parameters.end() || theirs == other.parameters.end())
            return index;
        if (mine->second.id != theirs->second.id || mine->second.name != theirs->second.name ||
            mine->second.automatable != theirs->second.automatable)
            return index;
    }
    return std::nullopt;
}

} // namespace Tamber
