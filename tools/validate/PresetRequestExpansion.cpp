/*
 * Packs a content description, a request and a script into one archive that has the engine load a
 * preset when one parameter takes a given value. write() lays the files out in a temporary folder,
 * adds them to the container under the same relative names, then removes the folder on success and
 * failure alike. The script finds its request by expansion id and file name, so both must match
 * what write() puts in the archive.
 */
#include "tools/validate/PresetRequestExpansion.h"

#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "framework/json/Serializable.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace Validate {

namespace {

// Run once when the engine loads its data folder. The request is data the script
// reads; nothing of it becomes code.
constexpr const char* requestScript = R"(// The validation host's preset request (see request.json).
var validationRequest = JSON.parse(plugin.getExpansionById("PRQ1").readFile("request.json"));
plugin.wantParametersNotifications = true;
var whenParameterChangedBeforeRequest = plugin.whenParameterChanged;
plugin.whenParameterChanged = function (index, value) {
    if (whenParameterChangedBeforeRequest)
        whenParameterChangedBeforeRequest(index, value);
    if (index != validationRequest.parameter || value != validationRequest.value)
        return;
    var main = plugin.getExpansion(0);
    for (var i = 0; i < main.numPresets; i++)
        if (main.getPreset(i).split("/").pop() == validationRequest.preset + ".zntp")
            return main.loadPreset(i);
};
)";

// Serializing escapes quotes and backslashes, so a preset name holding them still gives valid
// JSON.
std::string jsonText(picojson::object object)
{
    return picojson::value(std::move(object)).serialize();
}

} // namespace

bool PresetRequestExpansion::write(const std::string& folder, const std::string& vstId, int parameter, float value,
                                   const std::string& preset, std::string& error)
{
    namespace fs = std::filesystem;
    // The files are written into a folder of their own first, and packed from there.
    const fs::path source = fs::path(folder) / ".presetRequest";
    // The script compares the value with != and no tolerance, so the float is widened to double
    // without rounding: 0.1f goes in as about 0.100000001, not 0.1. It compares the preset with
    // the last path part only, so "Lead" matches "Bank/Lead.zntp", and the first match wins.
    const std::vector<std::pair<std::string, std::string>> files{
        {"contentDescription.json", jsonText({{"name", picojson::value("Preset Request")},
                                              {"vstid", picojson::value(vstId)},
                                              {"expansionID", picojson::value(expansionId)}})},
        {"request.json", jsonText({{"parameter", picojson::value(static_cast<std::int64_t>(parameter))},
                                   {"value", picojson::value(static_cast<double>(value))},
                                   {"preset", picojson::value(preset)}})},
        {"scripts/presetRequest.js", requestScript},
    };
    // A folder that could not be made shows up below, when the first file in it fails to open.
    std::error_code ignored;
    fs::create_directories(source / "scripts", ignored);
    for (const auto& [name, text] : files)
    {
        // Binary mode keeps line ends as they are on every platform.
        std::ofstream out(source / name, std::ios::binary);
        out << text;
        // Flushing here brings out a failed open or a full disk while it can still be reported;
        // the destructor would drop the error.
        if (!out.flush())
        {
            error = "cannot write " + (source / name).string();
            fs::remove_all(source, ignored);
            return false;
        }
    }

    const std::string archive = (fs::path(folder) / archiveName).string();
    Znt::VirtualFileSystem container(archive);
    Znt::PhysicalFileSystem from(source.string());
    // One flag carries the outcome: once a step fails, the loop stops before the next file.
    bool written = container.createContainer();
    for (const auto& file : files)
    {
        if (!written)
            break;
        auto handle = from.openFile(file.first, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
        written = handle != nullptr && container.addFile(*handle, file.first, 0, nullptr);
    }
    fs::remove_all(source, ignored);
    if (!written)
        error = "cannot write " + archive;
    return written;
}

} // namespace Validate
