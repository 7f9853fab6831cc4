/*
 * Opens one body of content, reads its description and keeps lists of its presets, multisamples
 * and samples. The constructor lists presets only; the other two lists are built on first demand,
 * through getSamples or the data sources. All listing goes through refreshContent, which also
 * replaces the file system object, so pointers from getFileSystem do not outlast a successful
 * refresh. Saving a preset refreshes too, and then tells the project.
 */
#include "engine/project/expansions/ZntExpansion.h"
#include "framework/json/JsonMembers.h"

#include "engine/project/description/DataPath.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/expansions/RequiredModules.h"
#include "engine/project/loading/ProjectHost.h"
#include "engine/project/loading/ZntProject.h"
#include "platform/Alert.h"

#include <cstdio>

namespace Znt {

namespace {

using Tamber::Json::member;

// A preset name is a file name, never a path: it may not leave "presets/".
bool isBareName(const std::string& name)
{
    // Only a name that is exactly ".." needs its own test: "../x" already fails on the slash, and
    // "a..b" is accepted as an ordinary file name.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "..";
}

template <class T>
std::optional<T> elementAt(const std::vector<T>& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return std::nullopt;
    // Returns a copy, so the result stays valid when a later refresh clears the list.
    return list[static_cast<std::size_t>(index)];
}

} // namespace

// ContentDescription ------------------------------------------------------------------------

void ZntExpansion::ContentDescription::getState(picojson::value& out)
{
    picojson::object object;
    object["name"] = picojson::value(name);
    object["vendor"] = picojson::value(vendor);
    object["vstid"] = picojson::value(vstId);
    object["expansionID"] = picojson::value(expansionId);
    object["hidden"] = picojson::value(hidden);
    // Widened to 64 bits to match setState, which accepts the key only as std::int64_t; a string
    // there reads as 0.
    object["masterKey"] = picojson::value(static_cast<std::int64_t>(masterKey));
    out = picojson::value(std::move(object));
}

bool ZntExpansion::ContentDescription::setState(picojson::value& in)
{
    const auto* panelVersions = member(in, "panelVersions");
    if (panelVersions != nullptr && panelVersions->is<picojson::object>())
    {
        // Returns before the other fields are touched, which lets the constructor apply a
        // requirement list on top of a description it has already read.
        playable = checkRequiredModules(*panelVersions);
        return true;
    }
    name = Tamber::Json::stringOr(in, "name", "Factory");
    vendor = Tamber::Json::stringOr(in, "vendor", "");
    vstId = Tamber::Json::stringOr(in, "vstid", "");
    // Must follow the reading of vstId, its default: {"vstid": "Abcd"} gives the expansion
    // identifier "Abcd" too.
    expansionId = Tamber::Json::stringOr(in, "expansionID", vstId);
    const auto* key = member(in, "masterKey");
    masterKey = key != nullptr && key->is<std::int64_t>() ? static_cast<std::int32_t>(key->get<std::int64_t>()) : 0;
    const auto* hiddenValue = member(in, "hidden");
    hidden = hiddenValue != nullptr && hiddenValue->is<bool>() && hiddenValue->get<bool>();
    return true;
}

// Data sources ----------------------------------------------------------------------------

int ZntExpansion::SamplesDataSource::getNumItems()
{
    return static_cast<int>(expansion->getSamples().size());
}

std::string ZntExpansion::SamplesDataSource::getItemText(int index)
{
    // at throws std::out_of_range for a bad index, a negative one included, since the cast makes
    // it huge.
    return expansion->getSamples().at(static_cast<std::size_t>(index));
}

int ZntExpansion::MultiSamplesDataSource::getNumItems()
{
    // Tests the flag and not the list, so content without multisamples is not scanned again on
    // each call. The first call can itself fire countChanged, because refreshContent announces the
    // new count.
    if (!expansion->multisamplesListed)
        expansion->refreshContent(false, true, false);
    return static_cast<int>(expansion->multisamples.size());
}

std::string ZntExpansion::MultiSamplesDataSource::getItemText(int index)
{
    if (!expansion->multisamplesListed)
        expansion->refreshContent(false, true, false);
    return expansion->multisamples.at(static_cast<std::size_t>(index));
}

// ZntExpansion --------------------------------------------------------------------------------

ZntExpansion::ZntExpansion(ZntProject* owner, const std::string& expansionPath)
    : path(expansionPath), project(owner), samplesSource(std::make_unique<SamplesDataSource>(this)),
      multisamplesSource(std::make_unique<MultiSamplesDataSource>(this))
{
    description.name.clear();
    // Has to come first, as it opens the file system that the description is read from below.
    refreshContent(true, false, false);

    // The user folder gets a fixed description and returns early, so neither JSON file is read for
    // it.
    if (project != nullptr && path == project->getUserFolderPath())
    {
        const auto* plugin = project->getPluginDescription();
        description.vendor = plugin != nullptr ? plugin->getVendorName() : std::string();
        description.name = "User Content";
        description.vstId = plugin != nullptr ? plugin->getVstId() : std::string();
        description.expansionId = userExpansionId;
        return;
    }

    std::string text = fileSystem != nullptr ? fileSystem->loadFile("contentDescription.json") : std::string();
    // Applying an empty object fills in the defaults, so content without a usable description is
    // named "Factory".
    if (text.empty() || !description.setState(text))
        description.setState(std::string("{}"));
    if (fileSystem != nullptr)
    {
        // Only the requirement list is taken from this file: a file without one must not
        // reset the description just read.
        picojson::value versions;
        if (Tamber::parseJson(versions, fileSystem->loadFile("panelVersions.json")).empty())
            if (const auto* required = member(versions, "panelVersions");
                required != nullptr && required->is<picojson::object>())
                description.setState(versions);
    }
}

ZntExpansion::~ZntExpansion() = default;

void ZntExpansion::refreshContent(bool listPresets, bool listMultisamples, bool listSamples)
{
    if (listPresets)
        presets.clear();
    if (listMultisamples)
    {
        multisamples.clear();
        // Set before the listing and even if the path then fails to open. An observer that asks
        // for the count during the announcement therefore does not start another refresh, and a
        // failed open is not retried on each query.
        multisamplesListed = true;
    }
    if (listSamples)
    {
        samples.clear();
        samplesListed = true;
    }

    // Opened into a local first: when this fails, the previous file system stays in place although
    // the asked lists are already empty.
    auto reopened = DataPath::open(path);
    if (reopened == nullptr)
        return;
    // Must precede the assignment below, which destroys the old object; the project is told while
    // the pointer is still valid. On the constructor's call it is null.
    if (project != nullptr)
        project->retireScriptObject(fileSystem.get());
    fileSystem = std::move(reopened);

    if (listMultisamples)
        multisamples = fileSystem->collectFilesOfType("zntm", "multisamples", -1);
    if (listPresets)
        presets = fileSystem->collectFilesOfType("zntp", "presets", -1);
    if (listSamples)
        samples = fileSystem->collectFilesOfType("znts", "samples", -1);

    // Announced last, when lists and flags are complete, because on the UI thread observers run
    // inside this call and may read them. Presets have no list source and are not announced here.
    auto* hub = project != nullptr ? project->getEvents() : nullptr;
    if (hub != nullptr)
    {
        if (listSamples)
            samplesSource->postCountChanged(hub, static_cast<int>(samples.size()));
        if (listMultisamples)
            multisamplesSource->postCountChanged(hub, static_cast<int>(multisamples.size()));
    }
}

bool ZntExpansion::writeFile(const std::string& name, const std::string& text, bool askBeforeOverwrite)
{
    // Built before the name is checked so that the refusal message can show it.
    const std::string file = "presets/" + name + ".zntp";
    if (!isBareName(name) || fileSystem == nullptr)
    {
        char message[1024];
        // snprintf cuts an overlong name to fit the buffer and still terminates the text.
        std::snprintf(message, sizeof(message), "Unable to write %s!\n", file.c_str());
        Tamber::alert("Zentra Engine", message);
        return false;
    }
    if (askBeforeOverwrite && fileSystem->exists(file))
    {
        // A true answer from the box means the user declined, which ends the save without an error
        // message.
        if (Tamber::alert("Warning", file + " already exists. Overwrite it ?", 0, true))
            return false;
    }
    if (!fileSystem->overwriteFile(file, text, true))
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "Unable to write %s!\n", file.c_str());
        Tamber::alert("Zentra Engine", message);
        return false;
    }
    // The list is rebuilt before the project is notified, so whoever reacts already finds the new
    // preset. Preset indices taken earlier may now mean other files.
    refreshContent(true, false, false);
    if (project != nullptr)
        project->notifyContentChanged();
    return true;
}

std::string ZntExpansion::resolvePath(const std::string& file) const
{
    if (fileSystem != nullptr && fileSystem->exists(file))
        return file;
    // The prefixed path is not checked for existence: "kick.znts" becomes "samples/kick.znts"
    // whenever it is not found as given, or when there is no file system.
    return samplesFolder + file;
}

const std::vector<std::string>& ZntExpansion::getSamples()
{
    if (!samplesListed)
        refreshContent(false, false, true);
    return samples;
}

std::optional<std::string> ZntExpansion::getMultisample(int index) const
{
    // Does not build the list, unlike getSample: until multisamples have been listed, for example
    // by their data source, every index gives nothing.
    return elementAt(multisamples, index);
}

int ZntExpansion::getNumSamples()
{
    return samplesSource->getNumItems();
}

std::optional<std::string> ZntExpansion::getSample(int index)
{
    return elementAt(getSamples(), index);
}

std::optional<std::string> ZntExpansion::getPreset(int index) const
{
    return elementAt(presets, index);
}

void ZntExpansion::loadPreset(int index)
{
    // An empty result covers a bad index, so nothing is requested then. The path is a copy and
    // stays valid even if loading leads to a refresh of the preset list.
    const auto preset = getPreset(index);
    if (preset && project != nullptr && project->getHost() != nullptr)
        project->getHost()->loadPreset(this, *preset);
}

std::string ZntExpansion::readFile(const std::string& file) const
{
    return fileSystem != nullptr ? fileSystem->loadFile(file) : std::string();
}

void ZntExpansion::importFile(const std::string& file)
{
    // A missing file and an empty one look the same here, and neither reaches the host.
    const std::string text = readFile(file);
    if (!text.empty() && project != nullptr && project->getHost() != nullptr)
        project->getHost()->evaluateScript(text);
}

} // namespace Znt
