#include "engine/project/description/ZentraParametersDescription.h"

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

bool ZentraParametersDescription::announcesSameAs(const ZentraParametersDescription& other) const
{
    if (parameters.size() != other.parameters.size())
        return false;
    for (auto mine = parameters.begin(), theirs = other.parameters.begin(); mine != parameters.end(); ++mine, ++theirs)
        if (mine->first != theirs->first || mine->second.id != theirs->second.id ||
            mine->second.name != theirs->second.name || mine->second.automatable != theirs->second.automatable)
            return false;
    return true;
}

} // namespace Tamber
