/*
 * Gathers the ".zntp" files below "presets", parses each in sorted order and walks its JSON
 * recursively, noting the table's version for each module found. All presets fill one map, which
 * text then serialises. A preset that fails adds a problem and the others are still read, so a
 * caller must look at problems before relying on versions.
 */
#include "tools/pack/PanelVersions.h"

#include "engine/modules/registry/ModuleTable.h"
#include "framework/json/Serializable.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace Znt {

namespace {

// The modules of one preset value: each "path" that names a row, at any depth.
void collectModules(const picojson::value& value, std::map<std::string, std::int64_t>& versions)
{
    // An array holds no "path" itself; its elements are searched in turn. Any other value that is
    // no object ends the recursion.
    if (value.is<picojson::array>())
    {
        for (const picojson::value& element : value.get<picojson::array>())
            collectModules(element, versions);
        return;
    }
    if (!value.is<picojson::object>())
        return;
    const picojson::object& object = value.get<picojson::object>();
    const auto add = [&versions](const std::string& id) {
        // A "path" without a row adds nothing. A module met again writes the same version to the
        // same key, so repeats do no harm.
        if (const ModuleTableRow* row = findModuleRow(id))
            versions[id] = row->info.version;
    };
    if (const auto path = object.find("path"); path != object.end() && path->second.is<std::string>())
        add(path->second.get<std::string>());
    // The instrument makes an effects bus of each entry of "fxBuses".
    if (const auto buses = object.find("fxBuses");
        buses != object.end() && buses->second.is<picojson::array>() && !buses->second.get<picojson::array>().empty())
        add("@FxBus");
    // Goes on below an object that was itself a module, since modules nest; the entries of
    // "fxBuses" are searched here too.
    for (const auto& [key, member] : object)
        collectModules(member, versions);
}

} // namespace

PanelVersions PanelVersions::ofFolder(const std::filesystem::path& folder)
{
    PanelVersions result;
    std::error_code error;
    std::vector<std::filesystem::path> presets;
    const std::filesystem::path presetFolder = folder / "presets";
    // The error_code forms report instead of throwing. A missing "presets" folder sets error at
    // once, the loop never runs, and the check below records a problem.
    for (std::filesystem::recursive_directory_iterator next(presetFolder, error), end; !error && next != end;
         next.increment(error))
        if (next->path().extension() == ".zntp" && next->is_regular_file(error))
            presets.push_back(next->path());
    if (error)
        result.problems.push_back(presetFolder.string() + ": " + error.message());
    // Directory order is unspecified; sorting keeps the order of the problems the same from run to
    // run.
    std::sort(presets.begin(), presets.end());
    for (const std::filesystem::path& preset : presets)
    {
        std::ifstream in(preset, std::ios::binary);
        std::stringstream text;
        if (in.is_open())
            text << in.rdbuf();
        picojson::value value;
        // An empty string means the preset was parsed. The parser runs only if the file opened and
        // the read did not break off.
        const std::string parseError =
            !in.is_open() || in.bad() ? "cannot be read" : Tamber::parseJson(value, text.str());
        if (!parseError.empty())
            result.problems.push_back(preset.string() + ": " + parseError);
        else
            collectModules(value, result.versions);
    }
    return result;
}

std::string PanelVersions::text() const
{
    picojson::object modules;
    // With no versions this still gives a valid file, holding an empty "panelVersions" object.
    for (const auto& [id, version] : versions)
        modules[id] = picojson::value(version);
    return picojson::value(picojson::object{{"panelVersions", picojson::value(modules)}}).serialize(true);
}

} // namespace Znt
