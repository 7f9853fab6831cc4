#include "engine/project/description/EngineParameters.h"
#include "framework/json/Serializable.h"

#include "engine/project/description/DataPath.h"
#include "platform/Alert.h"
#include "platform/PicoJson.h"

#include <stdexcept>

namespace Znt {
namespace {

// The parameter list of the file: the top-level array, or the member "p" of an object.
const picojson::array* parameterList(const picojson::value& root)
{
    if (root.is<picojson::array>())
        return &root.get<picojson::array>();
    if (root.is<picojson::object>())
    {
        const auto& object = root.get<picojson::object>();
        if (const auto found = object.find("p"); found != object.end() && found->second.is<picojson::array>())
            return &found->second.get<picojson::array>();
    }
    return nullptr;
}

Tamber::ZentraParametersDescription::Parameter readParameter(const picojson::value& element)
{
    Tamber::ZentraParametersDescription::Parameter parameter;
    if (!element.is<picojson::object>())
        return parameter;
    const auto& object = element.get<picojson::object>();
    if (const auto found = object.find("fl"); found != object.end() && found->second.is<std::int64_t>())
    {
        const std::int64_t flags = found->second.get<std::int64_t>();
        for (std::int32_t kind = 0; kind < Tamber::ParametersDescription::numPropertyKinds; ++kind)
            if ((flags & Tamber::ParametersDescription::flagOfKind(kind)) != 0)
                parameter.kinds.insert(kind);
    }
    if (const auto found = object.find("cba"); found != object.end() && found->second.is<bool>())
        parameter.automatable = found->second.get<bool>();
    if (const auto found = object.find("n"); found != object.end() && found->second.is<std::string>())
        parameter.name = found->second.get<std::string>();
    if (const auto found = object.find("id"); found != object.end() && found->second.is<std::string>())
        parameter.id = found->second.get<std::string>();
    if (const auto found = object.find("d"); found != object.end())
    {
        if (found->second.is<std::int64_t>())
            parameter.declaredDefault = static_cast<float>(found->second.get<std::int64_t>());
        else if (found->second.is<double>())
            parameter.declaredDefault = static_cast<float>(found->second.get<double>());
    }
    return parameter;
}

} // namespace

EngineParameters EngineParameters::fromText(const std::string& text)
{
    EngineParameters list;
    list.readList(text);
    return list;
}

void EngineParameters::readList(const std::string& text)
{
    picojson::value root;
    try
    {
        if (!Tamber::parseJson(root, text).empty())
            return;
    }
    catch (const std::overflow_error&)
    {
        // picojson refuses a number beyond the range of a double by throwing; like any
        // other parse error it is not reported.
        return;
    }

    const auto* list = parameterList(root);
    if (list == nullptr)
        return;
    std::int32_t index = 0;
    for (const auto& element : *list)
        parameters.emplace(index++, readParameter(element));
}

EngineParameters::EngineParameters(const std::string& path)
{
    if (!DataPath::exists(path))
    {
        Tamber::alert(DataPath::alertTitle, "File " + path + " is missing");
        return;
    }
    ArchiveProblem problem;
    const auto fileSystem = DataPath::open(path, problem);
    if (!fileSystem)
    {
        Tamber::alert(DataPath::alertTitle, DataPath::unopenedMessage(path, problem));
        return;
    }
    const std::string text = fileSystem->loadFile(fileName);
    if (text.empty())
    {
        Tamber::alert(DataPath::alertTitle, std::string(fileName) + " in " + path + ": empty or missing");
        return;
    }
    readList(text);
}

} // namespace Znt
