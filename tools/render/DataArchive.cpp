/*
 * Checks a data archive step by step and keeps what is needed to name its presets. open() has to
 * succeed first: it fills the content id, the initial preset and the preset list that the other
 * methods read. Preset names are held without their extension; withoutExtension() brings names
 * from outside to that form, and presetReference() puts the extension back.
 */
#include "tools/render/DataArchive.h"

#include "engine/project/filesystem/ArchiveProblem.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include <algorithm>
#include <filesystem>

namespace Render {

namespace {

constexpr const char* presetExtension = ".zntp";

std::string withoutExtension(const std::string& path)
{
    const std::string extension = presetExtension;
    // The match is case-sensitive, and the strict > keeps a name that is nothing but the extension
    // whole. "Low Pass.zntp" has 13 characters, so the first 8 remain.
    const bool hasIt = path.size() > extension.size() &&
                       path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
    return hasIt ? path.substr(0, path.size() - extension.size()) : path;
}

std::string stringMember(const picojson::value& object, const std::string& key)
{
    std::string value;
    Tamber::Json::readString(object, key, value);
    return value;
}

} // namespace

bool DataArchive::open(const std::string& folder, std::string& error)
{
    archivePath = (std::filesystem::path(folder) / "data.zntz").string();
    // With an error code exists() does not throw; a path that cannot be examined is reported as
    // missing.
    std::error_code problem;
    if (!std::filesystem::exists(archivePath, problem))
    {
        error = "the data archive is missing: " + archivePath +
                " (install the plug-in's data, or name the folder that holds it with --data)";
        return false;
    }
    // Refused as the engine refuses it, so that a damaged archive never renders in part.
    Znt::ArchiveProblem damage;
    const auto files = Znt::FileSystem::open(archivePath, damage);
    if (!damage.message.empty())
    {
        error = "the data archive is unusable: " + damage.message;
        return false;
    }
    if (files == nullptr)
    {
        error = "the data archive is not a file: " + archivePath;
        return false;
    }

    picojson::value description;
    const std::string descriptionText = files->loadFile("pluginDescription.json");
    if (descriptionText.empty() || !Tamber::parseJson(description, descriptionText).empty() ||
        !description.is<picojson::object>() || stringMember(description, "name").empty())
    {
        error = "the data archive is unusable: " + archivePath +
                " holds no valid pluginDescription.json (a JSON object with a \"name\")";
        return false;
    }
    initialPresetFile = stringMember(description, "initialPreset");

    // This description is optional: if it does not parse, open() still succeeds. "vstid" counts
    // only when "expansionID" gives nothing.
    picojson::value content;
    if (Tamber::parseJson(content, files->loadFile("contentDescription.json")).empty())
    {
        contentId = stringMember(content, "expansionID");
        if (contentId.empty())
            contentId = stringMember(content, "vstid");
    }

    presets.clear();
    for (const std::string& file : files->collectFilesOfType("zntp", "presets", -1))
        presets.push_back(withoutExtension(file));
    return true;
}

std::string DataArchive::findPreset(const std::string& name) const
{
    const std::string wanted = withoutExtension(name);
    // The whole stored path must match, so a preset in a subfolder is not found by its last part
    // alone.
    const auto found = std::find(presets.begin(), presets.end(), wanted);
    return found != presets.end() ? *found : std::string();
}

std::string DataArchive::presetReference(const std::string& preset) const
{
    // With content id "abc" and preset "Low Pass" the path is "<abc>/Low Pass.zntp"; without an id
    // the "<...>/" part is dropped. The preset is expected without its extension, as findPreset()
    // returns it.
    const std::string path = (contentId.empty() ? std::string() : "<" + contentId + ">/") + preset + presetExtension;
    picojson::object reference;
    reference["internalPresetPath"] = picojson::value(path);
    return picojson::value(reference).serialize();
}

std::string DataArchive::initialPreset() const
{
    // The description's preset is not looked up in the list, so findPreset() may still return
    // nothing for it.
    if (!initialPresetFile.empty())
        return withoutExtension(initialPresetFile);
    return presets.empty() ? std::string() : presets.front();
}

} // namespace Render
