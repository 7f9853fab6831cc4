/*
 * Lists, loads and saves module states as JSON files in a directory of their module's type.
 * Functions that take a file system check it for null, and check the names, before they touch a
 * file. A load reads the text, has the instrument admit it, applies it with processing suspended,
 * and can notify the script before and after. A save writes the state that a later load hands back
 * to setStateFromString.
 */
#include "engine/modules/script/PanelPresets.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"

#include <algorithm>
#include <filesystem>

namespace Znt::PanelPresets {

namespace {

bool wantsNotifications(ZntPlugin& module)
{
    // A module without a project or a description counts as not wanting notifications.
    auto* project = module.getProject();
    auto* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr && description->wantsPanelPresetNotifications();
}

// The program name becomes a file name: it may not name a folder.
bool isBareName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

// A string literal of script source for text: JSON's escapes, and the two line
// separators that end a line inside an ECMAScript 5 string.
std::string scriptStringLiteral(const std::string& text)
{
    std::string literal = Tamber::JsonValueSerializer::toString(picojson::value(text));
    for (const auto& [separator, escaped] : {std::pair<const char*, const char*>{"\xE2\x80\xA8", "\\u2028"},
                                             std::pair<const char*, const char*>{"\xE2\x80\xA9", "\\u2029"}})
        for (std::size_t at = literal.find(separator); at != std::string::npos; at = literal.find(separator, at))
        {
            literal.replace(at, 3, escaped);
            // Steps over the six characters just written in place of the separator's three bytes:
            // one found at 2 is replaced and the search goes on at 8.
            at += 6;
        }
    return literal;
}

} // namespace

ScriptNotifier notifierThroughHub(ModuleEvents* hub)
{
    // The empty function returned here is tested by load before any call. Otherwise the notifier
    // keeps a bare pointer to the hub, which must outlive it.
    if (hub == nullptr)
        return {};
    return [hub](const char* function, const std::string& uid) {
        // The literal brings its own quotes, so a uid of a"b yields function("a\"b"); and cannot
        // end the string early.
        std::string script = std::string(function) + "(" + scriptStringLiteral(uid) + ");";
        hub->evaluateScript.fire(script);
    };
}

bool isConfinedName(const std::string& name)
{
    // An empty name passes, as an empty folder stands for the module's own directory.
    if (name.find('\\') != std::string::npos || (!name.empty() && name.front() == '/'))
        return false;
    std::size_t start = 0;
    // Whole components are compared, so "a/..b" passes and "a/.." is refused. The <= lets the loop
    // look at the empty component of an empty name or after a final '/', and start = end + 1 then
    // ends it.
    while (start <= name.size())
    {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string folderPath(ZntPlugin& module, const std::string& folder)
{
    return "panelPresets/" + module.getPluginInfo().id + "/" + folder;
}

std::vector<std::string> list(ZntPlugin& module, const std::string& folder, const FileSystem* files)
{
    std::vector<std::string> names;
    if (files == nullptr || !isConfinedName(folder))
        return names;
    files->enumerate(
        [&names](const std::string& path) {
            if (FileSystem::pathExtension(path) != ".json")
                return;
            // Drops the five characters of ".json" and turns '\' into '/', so "Lead\Soft.json" is
            // listed as "Lead/Soft". Without the replacement load would refuse the listed name,
            // since isConfinedName allows no '\'.
            std::string name = path.substr(0, path.size() - 5);
            std::replace(name.begin(), name.end(), '\\', '/');
            names.push_back(std::move(name));
        },
        folderPath(module, folder), -1);
    std::sort(names.begin(), names.end());
    return names;
}

void enumerate(ZntPlugin& module, const std::function<void(const std::string&)>& fn)
{
    auto* project = ZntProjectContext::projectOf(module.getProject());
    auto* main = project != nullptr ? project->getMainExpansion() : nullptr;
    // The list is complete before fn is first called, so fn never runs in the middle of the file
    // enumeration.
    for (const auto& name :
         list(module, module.getPanelPresetFolder(), main != nullptr ? main->getFileSystem() : nullptr))
        fn(name);
}

bool load(ZntPlugin& module, const std::string& name, const FileSystem* files, const ScriptNotifier& notify)
{
    // Copied before the state is applied, because the state may change the module's folder; the
    // copy is put back afterwards.
    const std::string presetFolder = module.getPanelPresetFolder();
    if (files == nullptr || !isConfinedName(name) || !isConfinedName(presetFolder))
        return false;
    const bool notifying = notify && wantsNotifications(module);
    // Taken once, so both notifications carry the same uid even if the module's uid changes in
    // between.
    const std::string uid = module.getUID();
    if (notifying)
        notify("plugin.beforePanelPresetChanged", uid);

    // With folder "Wide" and name "Lead/Soft", a "@Delay" module reads
    // panelPresets/@Delay/Wide/Lead/Soft.json. generic_string keeps the '/' separators on every
    // platform.
    std::filesystem::path path = std::filesystem::path("panelPresets") / module.getPluginInfo().id;
    if (!presetFolder.empty())
        path /= presetFolder;
    path /= name;
    path.replace_extension(".json");
    const std::string text = files->loadFile(path.generic_string());
    // Asked before processing is suspended and before the module is touched, so a refused preset
    // leaves its state as it was.
    if (!admitsStateText(module, text, false))
        return false;
    {
        // The audio thread is held off the instrument while the state is applied.
        const ScopedProcessingSuspension suspended(module.getInstrument());
        if (!text.empty())
            module.setStateFromString(text);
        module.setPanelPresetFolder(presetFolder);
    }

    // Sent after the suspension's scope has closed, so the script does not run while audio is held
    // off.
    if (notifying)
        notify("plugin.whenPanelPresetChanged", uid);
    module.reservedDisplayHook();
    return true;
}

bool admitsStateText(ZntPlugin& module, const std::string& text, bool settingsOnly)
{
    InstrumentContext* instrument = module.getInstrument();
    picojson::value state;
    std::string error;
    // The order of the tests matters: parseStateText fills state, which admitsModuleState then
    // reads. The parse error is dropped, as a text that does not parse is let through for the
    // module to judge.
    return instrument == nullptr || !Tamber::Serializable::parseStateText(text, state, error) ||
           instrument->admitsModuleState(module, state, settingsOnly);
}

bool saveUser(ZntPlugin& module, const std::string& folder, FileSystem* files)
{
    // Read once, so the name that is checked is also the one the file gets.
    const std::string programName = module.getProgramName();
    if (files == nullptr || !isConfinedName(folder) || !isBareName(programName))
        return false;
    picojson::value state{picojson::object{}};
    module.writeState(state, false);
    const std::string directory = folderPath(module, folder);
    try
    {
        // A directory that cannot be made surfaces as an exception, turned here into the false
        // that callers expect.
        files->createDirectories(directory);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return files->overwriteFile(directory + "/" + programName + ".json", Tamber::JsonValueSerializer::toString(state),
                                true);
}

} // namespace Znt::PanelPresets
