// Feeds arbitrary "parameters.json" texts to the pure reader, taking the list as the
// engine does: nothing may crash or recurse without end, and what comes back must
// hold together (every index inside the list, no macro that drives itself), since the
// run-time code relies on both without checking again.
#include "engine/project/description/JsonParametersDescription.h"
#include "engine/project/parameters/ParametersReader.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool inside(std::int32_t index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Depth first over "M": a parameter met again on the current path is a cycle.
bool drivesItself(const std::vector<Znt::ParameterRecord>& records, std::size_t index, std::vector<int>& marks)
{
    if (marks[index] == 1)
        return true;
    if (marks[index] == 2)
        return false;
    marks[index] = 1;
    for (const std::int32_t next : records[index].macroIndices)
        if (drivesItself(records, static_cast<std::size_t>(next), marks))
            return true;
    marks[index] = 2;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    picojson::value top;
    if (!Tamber::parseJson(top, std::string(reinterpret_cast<const char*>(data), size)).empty())
        return 0;
    Tamber::JsonParametersDescription description;
    if (!description.setJson(top))
        return 0;
    const auto* links = Tamber::Json::member(top, "pr");
    const auto read = Znt::ParametersReader::read(description.getParameterList(), links ? *links : picojson::value());

    const std::size_t count = read.records.size();
    for (const auto& [id, index] : read.identifiers)
        if (!inside(index, count))
            __builtin_trap();
    for (const auto& record : read.records)
    {
        for (const std::int32_t driven : record.macroIndices)
            if (!inside(driven, count))
                __builtin_trap();
        for (const auto& link : record.links)
            if (!inside(link.destination, count))
                __builtin_trap();
    }
    std::vector<int> marks(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (drivesItself(read.records, i, marks))
            __builtin_trap();
    return 0;
}
