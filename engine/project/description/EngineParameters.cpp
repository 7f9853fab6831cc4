#include "engine/project/description/EngineParameters.h"
#include "framework/json/Serializable.h"

#include "engine/project/description/DataPath.h"
#include "engine/project/parameters/ParametersReader.h"
#include "platform/Alert.h"
#include "platform/PicoJson.h"

#include <stdexcept>

namespace Znt {
namespace {

Tamber::ZentraParametersDescription::Parameter describe(const ParametersReader::HostParameter& read)
{
    Tamber::ZentraParametersDescription::Parameter parameter;
    parameter.id = read.id;
    parameter.name = read.name;
    parameter.automatable = read.automatable;
    for (std::int32_t kind = 0; kind < Tamber::ParametersDescription::numPropertyKinds; ++kind)
        if ((read.flags & Tamber::ParametersDescription::flagOfKind(kind)) != 0)
            parameter.kinds.insert(kind);
    parameter.declaredDefault = read.defaultValue;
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

    // The definitions' own reader, so that the list a host sees is the one the engine plays.
    const picojson::value* list = ParametersReader::listOf(root);
    if (list == nullptr)
        return;
    std::int32_t index = 0;
    for (const ParametersReader::HostParameter& parameter : ParametersReader::hostView(*list))
        parameters.emplace(index++, describe(parameter));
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
