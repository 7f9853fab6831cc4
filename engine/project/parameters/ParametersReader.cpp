#include "engine/project/parameters/ParametersReader.h"

#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace Znt {

namespace {

using Tamber::Json::member;

// Number keys take integers and reals; any other type is a parse error. A number
// beyond a float counts as absent.
float numberKey(const picojson::value& object, const char* key, float fallback)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is<double>())
        throw std::runtime_error("json float value expected");
    float number = fallback;
    return Tamber::Json::toFloat(*value, number) ? number : fallback;
}

// Integer keys take their value from JSON integers only.
std::int64_t integerKey(const picojson::value& object, const char* key, std::int64_t fallback)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is<std::int64_t>() ? value->get<std::int64_t>() : fallback;
}

std::string stringKey(const picojson::value& object, const char* key)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is<std::string>() ? value->get<std::string>() : std::string();
}

bool boolKey(const picojson::value& object, const char* key, bool fallback)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : fallback;
}

// Reads the mapping keys of a target object; the module name is set by the caller.
ParameterTarget readMapping(const picojson::value& object)
{
    ParameterTarget target;
    target.index = static_cast<std::int32_t>(integerKey(object, "p", 0));
    target.l = numberKey(object, "l", 0.0f);
    target.h = numberKey(object, "h", 1.0f);
    target.x1 = numberKey(object, "x1", 0.0f);
    target.x2 = numberKey(object, "x2", 1.0f);
    target.link = static_cast<std::int32_t>(integerKey(object, "ml", -1));
    target.reciprocal = target.x1 == target.x2 ? 1.0f : 1.0f / (target.x2 - target.x1);
    return target;
}

ParametersReader::Problem unknownIdentifier(const std::string& id)
{
    return {"Error looking up parameter", id};
}

} // namespace

ParameterRecord ParametersReader::readParameter(const picojson::value& object, std::vector<Problem>& problems)
{
    ParameterRecord record;
    // What a host sees is read first: a damaged key further on never takes it away.
    record.id = stringKey(object, "id");
    record.name = stringKey(object, "n");
    record.automatable = boolKey(object, "cba", true);
    record.flags = integerKey(object, "fl", 0);
    const std::string& name = record.name;
    try
    {
        if (const auto* mapping = member(object, "m"))
        {
            if (mapping->is<picojson::array>())
            {
                const auto& elements = mapping->get<picojson::array>();
                record.targets.reserve(elements.size());
                for (const auto& element : elements)
                {
                    // A target without "t" names no module and never maps.
                    const auto* module = member(element, "t");
                    if (module == nullptr || !module->is<std::string>())
                    {
                        record.targets.emplace_back();
                        continue;
                    }
                    ParameterTarget target = readMapping(element);
                    target.moduleName = module->get<std::string>();
                    record.targets.push_back(std::move(target));
                }
            }
            else if (mapping->is<picojson::object>())
            {
                const auto* module = member(*mapping, "t");
                if (module != nullptr && module->is<picojson::array>() && !module->get<picojson::array>().empty())
                {
                    const ParameterTarget shared = readMapping(*mapping);
                    for (const auto& moduleName : module->get<picojson::array>())
                    {
                        if (!moduleName.is<std::string>())
                            continue;
                        ParameterTarget target = shared;
                        target.moduleName = moduleName.get<std::string>();
                        record.targets.push_back(std::move(target));
                    }
                }
                else if (module != nullptr && module->is<std::string>())
                {
                    ParameterTarget target = readMapping(*mapping);
                    target.moduleName = module->get<std::string>();
                    record.targets.push_back(std::move(target));
                }
            }
        }
        else if (const auto* macro = member(object, "M"); macro != nullptr && macro->is<picojson::array>())
        {
            for (const auto& id : macro->get<picojson::array>())
                if (id.is<std::string>())
                    record.macroIds.push_back(id.get<std::string>());
        }

        record.canModifyOtherParams = boolKey(object, "canModifyOtherParams", !record.macroIds.empty());
        record.hidden = boolKey(object, "hidden", false);
        const std::string delimiter = stringKey(object, "submenuDelimiter");
        record.submenuDelimiter = delimiter.empty() ? 0 : delimiter.front();
        record.isSwitch = (record.flags & 1) != 0;
        record.trigger = record.isSwitch && boolKey(object, "tr", false);

        record.unit = stringKey(object, "u");
        record.randomizeTag = stringKey(object, "r");
        record.group = integerKey(object, "pg", -1);
        record.defaultValue = numberKey(object, "d", -1.0f);
        record.displayModuleName = stringKey(object, "du");
        record.displayParameter = static_cast<std::int32_t>(integerKey(object, "dp", 0));
        record.type = static_cast<std::int32_t>(integerKey(object, "st", record.isSwitch ? 2 : -1));

        if (const auto* reapply = member(object, "pa"); reapply != nullptr && reapply->is<picojson::array>())
            for (const auto& index : reapply->get<picojson::array>())
                record.reapply.push_back(static_cast<std::int32_t>(index.get<std::int64_t>()));

        if (const auto* texts = member(object, "cd"); texts != nullptr && texts->is<picojson::array>())
        {
            const auto& elements = texts->get<picojson::array>();
            if (std::all_of(elements.begin(), elements.end(),
                            [](const picojson::value& v) { return v.is<std::string>(); }))
                record.displayTexts = elements;
        }
        else
        {
            const auto* first = member(object, "sd0");
            const auto* second = member(object, "sd1");
            if (first != nullptr && second != nullptr && first->is<std::string>() && second->is<std::string>())
                record.displayTexts = {*first, *second};
        }
    }
    catch (const std::exception&)
    {
        problems.push_back({"Error", "Error parsing parameter:" + name});
    }
    return record;
}

const picojson::value* ParametersReader::listOf(const picojson::value& document)
{
    if (document.is<picojson::array>())
        return &document;
    const auto* list = member(document, "p");
    return list != nullptr && list->is<picojson::array>() ? list : nullptr;
}

std::vector<ParametersReader::HostParameter> ParametersReader::hostView(const picojson::value& list)
{
    std::vector<HostParameter> view;
    if (!list.is<picojson::array>())
        return view;
    std::vector<Problem> ignored;
    for (const auto& element : list.get<picojson::array>())
    {
        const ParameterRecord record = readParameter(element, ignored);
        HostParameter parameter{record.id, record.name, record.automatable, record.flags, std::nullopt};
        // "d" as the record took it: a number read, else none (the record's -1). A host
        // resets to this value, so it is one the host can set.
        if (record.defaultValue >= 0.0f && std::isfinite(record.defaultValue))
            parameter.defaultValue = std::min(record.defaultValue, 1.0f);
        view.push_back(std::move(parameter));
    }
    return view;
}

ParametersReader::Result ParametersReader::read(const picojson::value& list, const picojson::value& linkList)
{
    Result result;
    const picojson::array empty;
    const auto& elements = list.is<picojson::array>() ? list.get<picojson::array>() : empty;
    result.records.reserve(elements.size());
    for (const auto& element : elements)
        result.records.push_back(readParameter(element, result.problems));

    auto& identifiers = result.identifiers;
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        const std::string id = stringKey(elements[i], "id");
        if (!id.empty())
            identifiers[id] = static_cast<std::int32_t>(i);
    }

    for (auto& parameter : result.records)
        for (const auto& id : parameter.macroIds)
        {
            const auto found = identifiers.find(id);
            if (found == identifiers.end())
                result.problems.push_back(unknownIdentifier(id));
            else
                parameter.macroIndices.push_back(found->second);
        }
    dropMacroCycles(result, elements);

    if (linkList.is<picojson::array>())
        for (const auto& object : linkList.get<picojson::array>())
        {
            const std::string source = stringKey(object, "src");
            const std::string destination = stringKey(object, "dst");
            std::int32_t action = 0;
            if (const auto* mode = member(object, "mode"); mode != nullptr && mode->is<std::int64_t>())
                action = static_cast<std::int32_t>(mode->get<std::int64_t>());
            else if (const auto* full = member(object, "full"); full != nullptr && full->is<bool>())
                action = full->get<bool>() ? 1 : 2;
            const auto delay = static_cast<std::int32_t>(integerKey(object, "delay", 0));
            const bool onEndEdit = boolKey(object, "endEdit", false);
            const auto from = identifiers.find(source);
            const auto to = identifiers.find(destination);
            if (from == identifiers.end())
                result.problems.push_back(unknownIdentifier(source));
            if (to == identifiers.end())
                result.problems.push_back(unknownIdentifier(destination));
            if (from != identifiers.end() && to != identifiers.end())
                result.records[static_cast<std::size_t>(from->second)].links.push_back(
                    {to->second, action, delay, onEndEdit});
        }
    return result;
}

// A macro that drives itself, directly or through others, would recurse without end
// when it is set, displayed or asked for its default: such a reference is dropped.
void ParametersReader::dropMacroCycles(Result& result, const picojson::array& elements)
{
    enum class Mark
    {
        unvisited,
        onPath,
        done
    };
    auto& records = result.records;
    const auto idOf = [&elements](std::int32_t index) {
        return stringKey(elements[static_cast<std::size_t>(index)], "id");
    };
    std::vector<Mark> marks(records.size(), Mark::unvisited);
    std::vector<std::int32_t> path;
    std::function<void(std::int32_t)> visit = [&](std::int32_t index) {
        marks[static_cast<std::size_t>(index)] = Mark::onPath;
        path.push_back(index);
        auto& driven = records[static_cast<std::size_t>(index)].macroIndices;
        for (auto it = driven.begin(); it != driven.end();)
        {
            const auto next = static_cast<std::size_t>(*it);
            if (marks[next] == Mark::onPath)
            {
                std::string chain;
                for (auto step = std::find(path.begin(), path.end(), *it); step != path.end(); ++step)
                    chain += idOf(*step) + " -> ";
                chain += idOf(*it);
                result.problems.push_back(
                    {"Error loading parameters.json", "Circular \"M\" reference dropped: " + chain});
                it = driven.erase(it);
                continue;
            }
            if (marks[next] == Mark::unvisited)
                visit(*it);
            ++it;
        }
        path.pop_back();
        marks[static_cast<std::size_t>(index)] = Mark::done;
    };
    for (std::size_t i = 0; i < records.size(); ++i)
        if (marks[i] == Mark::unvisited)
            visit(static_cast<std::int32_t>(i));
}

} // namespace Znt
