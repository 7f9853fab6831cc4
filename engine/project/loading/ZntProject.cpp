/*
 * Loads a project and answers for its expansions, settings and parameters. loadProject adds the
 * project's own expansion first, then the user folder, then the archives and extra folders whose
 * VST id matches, and reads the settings last; initParameters needs the main expansion this leaves
 * behind. The user expansion is held apart from the list of the others, so lookups differ in
 * whether they consider it. Expansions are owned here and handed out as plain pointers, which
 * scripts must lose before the objects are destroyed.
 */
#include "engine/project/loading/ZntProject.h"

#include "engine/project/description/PluginDescription.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/loading/BackgroundSampleLoader.h"
#include "engine/project/loading/ProjectHost.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/config/Configuration.h"
#include "platform/Alert.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <limits>

namespace Znt {

namespace {

const picojson::value& nullValue()
{
    // Static, because getOverrideSetting hands out a reference to it that has to outlive the call.
    static const picojson::value none;
    return none;
}

} // namespace

ZntProject::ZntProject(Tamber::LocalEvents* hub, ProjectHost* projectHost)
    : events(hub), host(projectHost), parameters(std::make_unique<ParametersDefinition>(this))
{
}

ZntProject::~ZntProject()
{
    // Scripts may still refer to these objects, so they are invalidated while the expansions exist
    // and can name their file systems.
    for (const auto& expansion : expansions)
        retireScriptObjects(expansion.get());
    retireScriptObjects(userExpansion.get());
    expansions.clear();
    parameters.reset();
    userExpansion.reset();
}

// Loading -------------------------------------------------------------------------------------

void ZntProject::loadProject(const std::string& path)
{
    // clear() destroys the expansions, so scripts lose them first; pointers obtained from an
    // earlier load are invalid from here on.
    for (const auto& expansion : expansions)
        retireScriptObjects(expansion.get());
    expansions.clear();
    // Settings hold their defaults until readProjectSettings runs, however early loading stops.
    resetSettings();
    projectPath = path;

    if (addExpansion(path, std::string()) == nullptr)
        return;

    loadUserFolder();
    if (userExpansion == nullptr || userExpansion->getFileSystem() == nullptr)
        return;

    auto* description = getPluginDescription();
    const std::string vstId = description != nullptr ? description->getVstId() : std::string();
    // An empty id would make addExpansion accept every archive, so loading ends here, with default
    // settings and no further expansions.
    if (vstId.empty())
        return;

    if (auto* userFiles = userExpansion->getFileSystem())
    {
        // Names are collected first, so expansions are opened only after the enumeration has
        // finished.
        std::vector<std::string> archives;
        userFiles->enumerate(
            [&archives](const std::string& entry) {
                if (FileSystem::pathExtension(entry) == ".zntz" && entry != "data.zntz")
                    archives.push_back(entry);
            },
            std::string(), 0);
        for (const auto& archive : archives)
            addExpansion(getDataFilePath(archive), vstId);
        loadExtraExpansionFolders();
    }

    userExpansion->refreshContent(true, true, true);
    readProjectSettings();
}

void ZntProject::loadUserFolder()
{
    auto* description = getPluginDescription();
    // Set before anything else, as getDataFilePath falls back to this folder when there is no
    // host.
    userFolderPath = description != nullptr ? description->getDataFolder() : Platform::defaultDataFolder();
    auto fresh = std::make_unique<ZntExpansion>(this, userFolderPath);
    // The assignment below destroys the previous user expansion, so its script objects go first.
    // Building the replacement beforehand means that an exception from its constructor leaves the
    // previous one in place. On the first load the pointer is null and nothing is retired.
    retireScriptObjects(userExpansion.get());
    userExpansion = std::move(fresh);
    if (userExpansion->getFileSystem() == nullptr)
        Tamber::alert("Error", userFolderPath + " is missing");
}

void ZntProject::loadExtraExpansionFolders()
{
    auto* description = getPluginDescription();
    if (description == nullptr)
        return;
    const picojson::value folders = description->getValue("extraExpansionFolders");
    if (!folders.is<picojson::array>())
        return;
    // Not empty here, because loadProject stops without an id; each folder therefore has to match
    // it.
    const std::string vstId = description->getVstId();
    for (const auto& folder : folders.get<picojson::array>())
    {
        // Folders are named relative to the project; one that climbs out of it or is absolute is refused.
        if (!folder.is<std::string>() || !acceptConfinedPath(folder.get<std::string>()))
            continue;
        // With the project at "/p", the entry "packs/a" is opened as "/p/packs/a". A folder that
        // does not match is skipped and the loop goes on.
        addExpansion(projectPath + "/" + folder.get<std::string>(), vstId);
    }
}

// An empty expectedId accepts any path, even one whose file system did not open. Otherwise a
// mismatch answers null and the expansion is destroyed on return. The list holds owning pointers,
// so its growth does not move an expansion, and the returned pointer stays valid until the list is
// cleared.
ZntExpansion* ZntProject::addExpansion(const std::string& path, const std::string& expectedId)
{
    auto expansion = std::make_unique<ZntExpansion>(this, path);
    // The file system is tested first, so the description is not consulted for an expansion that
    // did not open.
    if (!expectedId.empty() &&
        (expansion->getFileSystem() == nullptr || expansion->getDescription().vstId != expectedId))
        return nullptr;
    expansions.push_back(std::move(expansion));
    return expansions.back().get();
}

// These values repeat the fallbacks that readProjectSettings passes for absent keys, so a changed
// default belongs in both places.
void ZntProject::resetSettings()
{
    controlBlockSize = 128;
    inverseControlBlockSize = 1.0f / 128.0f;
    voicePoolScaling = 4;
    maxPolyphony = 64;
    maxAlternativePolyphony = 16;
    flipTempoSyncTimes = false;
    savePresetsAsParameters = false;
    flipTempoSyncDelays = false;
    reloadInitialTemplate = false;
    ignoreSampleLoadsForTemplate = false;
    silentDelayMs = 0;
    loadSamplesInBackground = false;
    instrumentOutputGain = 1.0f;
    panCenterGainCompensation = 1.0f;
    linearPanCenterGainCompensation = 1.0f;
}

void ZntProject::readProjectSettings()
{
    if (auto* description = getPluginDescription())
    {
        controlBlockSize = description->getControlRate();
        // Has to follow every change of controlBlockSize: 64 gives 0.015625. Zero gives 1 instead
        // of a division by zero.
        inverseControlBlockSize = controlBlockSize == 0 ? 1.0f : 1.0f / static_cast<float>(controlBlockSize);
        voicePoolScaling = description->getInteger("voiceManagerPolyphonyScaling", 4);
        maxPolyphony = description->getInteger("maxPolyphony", 64);
        maxAlternativePolyphony = description->getInteger("maxLinuxPolyphony", 16);
        flipTempoSyncTimes = description->getBool("flipTempoSyncTimes", false);
        savePresetsAsParameters = description->getBool("savePresetsAsParameters", false);
        flipTempoSyncDelays = description->getBool("flipTempoSyncDelays", false);
        reloadInitialTemplate = description->getBool("reloadInitialTemplateWhenReceivingPreset", false);
        ignoreSampleLoadsForTemplate = description->getBool("ignoreSampleLoadsWhenLoadingTemplatePreset", false);
        silentDelayMs = description->getInteger("silentDelayMsAfterPresetChanges", 0);
        loadSamplesInBackground = description->getBool("loadSamplesInBackground", false);
        if (loadSamplesInBackground)
        {
            // Clamped before the cast, which would otherwise wrap: -1 becomes 0, and 5000000000
            // becomes 4294967295.
            const std::int64_t queueSize = description->getInteger("backgroundSampleLoaderQueueSize", 1024);
            startBackgroundSampleLoader(static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(queueSize, 0, std::numeric_limits<std::uint32_t>::max())));
        }
        instrumentOutputGain = description->getFloat("instrumentOutputGain", 1.0f);
        panCenterGainCompensation = description->getFloat("panCenterGainCompensation", 1.0f);
        linearPanCenterGainCompensation = description->getFloat("linearPanCenterGainCompensation", 1.0f);
        // 60 gives 1000 / 60 = 16 ms; a rate above 1000 divides to 0 and is raised to 1 ms. The
        // fallback 0 leaves the host's interval alone.
        const std::int64_t fps = description->getInteger("vuMetersFps", 0);
        // A negative rate names no interval; the updater keeps its own.
        if (fps > 0 && host != nullptr)
            host->setVuMetersFireTime(static_cast<unsigned>(std::max<std::int64_t>(1, 1000 / fps)));
    }

    // Outside the description block, so the divisions are loaded even without a description; a
    // missing main expansion hands load an empty text.
    auto* main = getMainExpansion();
    const std::string text = main != nullptr && main->getFileSystem() != nullptr
                                 ? main->getFileSystem()->loadFile(ProjectTempoSyncDivisionsManagers::fileName)
                                 : std::string();
    tempoDivisions.load(text);
}

void ZntProject::initParameters(const std::function<void(const std::string& id, int index)>& publishGlobal)
{
    auto* main = getMainExpansion();
    if (main == nullptr || main->getFileSystem() == nullptr)
        return;
    const std::string text = main->getFileSystem()->loadFile("parameters.json");
    // Empty text skips init, yet publishing below still runs over whatever parameters already
    // holds.
    if (text.empty())
        Tamber::alert("Zentra Engine", "Parameters definition not found");
    else
        parameters->init(text);
    if (!publishGlobal)
        return;
    const std::int32_t count = parameters->getNumParameters();
    // The index published is the parameter's own position, so skipped ids leave gaps: the ids "a",
    // "", "b" are published with 0 and 2.
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::string id = parameters->getParameterId(i);
        if (!id.empty())
            publishGlobal(id, i);
    }
}

// Instance services ------------------------------------------------------------------------------

Tamber::PluginDescription* ZntProject::getPluginDescription() const
{
    return host != nullptr ? host->getPluginDescription() : nullptr;
}

Tamber::Configuration* ZntProject::getConfiguration() const
{
    return host != nullptr ? host->getConfiguration() : nullptr;
}

// Without a host the result depends on loadUserFolder having set the folder.
std::string ZntProject::getDataFilePath(const std::string& name) const
{
    return host != nullptr ? host->getDataFilePath(name) : userFolderPath + "/" + name;
}

const picojson::value& ZntProject::getOverrideSetting(const std::string& key) const
{
    // The description answers values by copy; the overrides are kept so a reference can be handed out.
    if (!overrideSettingsRead)
    {
        if (auto* description = getPluginDescription())
            overrideSettings = description->getValue("overrideSettings");
        // Set even when there was no description, so later calls do not ask again.
        overrideSettingsRead = true;
    }
    if (!overrideSettings.is<picojson::object>())
        return nullValue();
    const auto& members = overrideSettings.get<picojson::object>();
    const auto found = members.find(key);
    return found != members.end() ? found->second : nullValue();
}

std::string ZntProject::getUpdateServer() const
{
    auto* configuration = getConfiguration();
    return configuration != nullptr ? configuration->getString("updateServer", defaultUpdateServer)
                                    : std::string(defaultUpdateServer);
}

// Expansions -------------------------------------------------------------------------------------

bool ZntProject::splitPrefix(std::string& path, std::string& id)
{
    if (path.empty() || path.front() != '<')
        return false;
    // A prefix is "<", four characters and ">:", seven in all: "<abcd>:x/y.wav" gives the id
    // "abcd" and leaves "x/y.wav". Only the "<" is checked, and a shorter text is used up whole:
    // "<ab" gives "ab" and an empty path.
    id = path.substr(1, 4);
    path.erase(0, std::min<std::size_t>(7, path.size()));
    return true;
}

// The user expansion is not in the list, so its id is matched separately; the answer is null until
// the user folder has been loaded.
ZntExpansion* ZntProject::lookupExpansionById(const std::string& id) const
{
    if (id == ZntExpansion::userExpansionId)
        return userExpansion.get();
    return findExpansionById(id);
}

// When ids occur twice the first in load order wins, which puts the project's own expansion ahead
// of archives and extra folders.
ZntExpansion* ZntProject::findExpansionById(const std::string& id) const
{
    for (const auto& expansion : expansions)
        if (expansion->getId() == id)
            return expansion.get();
    return nullptr;
}

// Strips the prefix from the caller's path, even when its id is unknown and the main expansion
// answers instead: "<zzzz>:a.json" then becomes "a.json" in the main expansion. Only an empty path
// gives null regardless of what is loaded.
ZntExpansion* ZntProject::getExpansionForPath(std::string& path) const
{
    if (path.empty())
        return nullptr;
    std::string id;
    if (splitPrefix(path, id))
        if (auto* found = lookupExpansionById(id))
            return found;
    return getMainExpansion();
}

// Unlike getExpansionForPath, an unknown id gives null, and the user expansion is not considered.
// The prefix is stripped from path in either case.
ZntExpansion* ZntProject::findExpansionForPathStrict(std::string& path) const
{
    if (path.empty())
        return nullptr;
    std::string id;
    if (!splitPrefix(path, id))
        return getMainExpansion();
    return findExpansionById(id);
}

ZntExpansion* ZntProject::peekExpansionForPath(const std::string& path) const
{
    // The lookup strips the prefix in place, so it works on a copy and the caller's path keeps its
    // own.
    std::string copy = path;
    return findExpansionForPathStrict(copy);
}

// Searches in load order without the user expansion; path is used as given, so a prefix is not
// interpreted.
ZntExpansion* ZntProject::findExpansionContaining(const std::string& path) const
{
    for (const auto& expansion : expansions)
        if (expansion->getFileSystem() != nullptr && expansion->getFileSystem()->exists(path))
            return expansion.get();
    return nullptr;
}

// The counterpart of splitPrefix, which takes exactly four characters as the id. The main
// expansion needs no prefix because a path without one resolves to it.
std::string ZntProject::getPathPrefix(const ZntExpansion* expansion) const
{
    if (expansion == nullptr || expansion == getMainExpansion())
        return {};
    return "<" + expansion->getId() + ">:";
}

void ZntProject::notifyContentChanged()
{
    contentChanged.fire();
}

void ZntProject::reloadUserInstruments()
{
    // Refreshed before the event fires, so listeners that query at once see the new content.
    refreshUserContent();
    notifyContentChanged();
}

void ZntProject::refreshUserContent()
{
    if (userExpansion != nullptr)
        userExpansion->refreshContent(true, true, true);
}

void ZntProject::refreshAllContent()
{
    // Calls refreshUserContent rather than reloadUserInstruments, so that listeners are told once,
    // after every expansion has been refreshed.
    refreshUserContent();
    for (const auto& expansion : expansions)
        expansion->refreshContent(true, true, true);
    notifyContentChanged();
}

// After a load, index 0 is the project's own expansion; an index out of range gives null.
ZntExpansion* ZntProject::getExpansion(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= expansions.size())
        return nullptr;
    return expansions[static_cast<std::size_t>(index)].get();
}

int ZntProject::getNumUserInstruments() const
{
    return userExpansion != nullptr ? userExpansion->getNumPresets() : 0;
}

std::string ZntProject::getUserInstrument(int index) const
{
    if (userExpansion == nullptr)
        return {};
    // A preset without a value becomes empty text, the same answer as without a user expansion.
    return userExpansion->getPreset(index).value_or(std::string());
}

// The file system belongs to the user expansion, so this pointer lasts only until loadUserFolder
// replaces that expansion.
FileSystem* ZntProject::getUserFileSystem() const
{
    return userExpansion != nullptr ? userExpansion->getFileSystem() : nullptr;
}

} // namespace Znt
