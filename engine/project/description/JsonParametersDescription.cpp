#include "engine/project/description/JsonParametersDescription.h"

namespace Tamber {

JsonParametersDescription::JsonParametersDescription() : list(picojson::array{}) {}

const picojson::object* JsonParametersDescription::parameterObject(std::int32_t index) const
{
    if (!list.is<picojson::array>() || index < 0)
        return nullptr;
    const auto& elements = list.get<picojson::array>();
    if (static_cast<std::size_t>(index) >= elements.size() ||
        !elements[static_cast<std::size_t>(index)].is<picojson::object>())
        return nullptr;
    return &elements[static_cast<std::size_t>(index)].get<picojson::object>();
}

std::int32_t JsonParametersDescription::getNumParameters() const
{
    return list.is<picojson::array>() ? static_cast<std::int32_t>(list.get<picojson::array>().size()) : 0;
}

std::string JsonParametersDescription::getParameterName(std::int32_t index) const
{
    const auto* object = parameterObject(index);
    if (object == nullptr)
        return {};
    const auto found = object->find("n");
    return found != object->end() && found->second.is<std::string>() ? found->second.get<std::string>() : std::string();
}

bool JsonParametersDescription::isAutomatable(std::int32_t index) const
{
    if (index < 0 || index >= getNumParameters())
        return false;
    const auto* object = parameterObject(index);
    if (object == nullptr)
        return true;
    const auto found = object->find("cba");
    return found == object->end() || !found->second.is<bool>() || found->second.get<bool>();
}

bool JsonParametersDescription::hasProperty(std::int32_t index, std::int32_t kind) const
{
    const auto* object = parameterObject(index);
    if (object == nullptr)
        return false;
    const auto found = object->find("fl");
    const std::int64_t flags =
        found != object->end() && found->second.is<std::int64_t>() ? found->second.get<std::int64_t>() : 0;
    return (flags & flagOfKind(kind)) != 0;
}

bool JsonParametersDescription::setJson(const picojson::value& value)
{
    if (value.is<picojson::array>())
    {
        list = value;
        return true;
    }
    if (value.is<picojson::object>())
    {
        const auto& object = value.get<picojson::object>();
        const auto parameters = object.find("p");
        if (parameters == object.end())
            return false;
        const auto config = object.find("c");
        list = parameters->second;
        c = config != object.end() ? config->second : picojson::value();
        return true;
    }
    return false;
}

void JsonParametersDescription::setAutomatable(std::int32_t index, bool automatable)
{
    if (!list.is<picojson::array>() || index < 0)
        return;
    auto& elements = list.get<picojson::array>();
    if (static_cast<std::size_t>(index) >= elements.size() ||
        !elements[static_cast<std::size_t>(index)].is<picojson::object>())
        return;
    elements[static_cast<std::size_t>(index)].get<picojson::object>()["cba"] = picojson::value(automatable);
}

void JsonParametersDescription::getState(picojson::value&) {}

bool JsonParametersDescription::setState(picojson::value& in)
{
    return setJson(in);
}

} // namespace Tamber
