#pragma once

#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"
#include "engine/project/divisions/TempoSyncDivisionsManager.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "framework/events/Event.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {
class Configuration;
class LocalEvents;
class PluginDescription;
} // namespace Tamber

namespace Znt {

class ProjectHost;

// The loaded product data of one engine instance: the content expansions (the main
// archive, further archives of the user folder and the extra folders the description
// names), the user expansion over the writable data folder, the host-parameter
// definitions of "parameters.json", the tempo-division tables and the project
// settings that modules, layers and the instrument read while they run. The settings
// are keys of the plug-in description; they hold their defaults from construction
// on, so a load that stops early leaves sound values.
//
// Threads: loading, initParameters, the content operations and the script members
// run on the UI thread; the settings are written only while loading and read
// afterwards from the UI and audio threads. The expansion lookups take no lock: the
// list changes only while loading, before anything of the new project uses it.
class ZntProject : public picoevents::ScopedCallbacksHolder, public TempoSyncContext
{
public:
    class ParametersDefinition;

    /**
     * An empty project on the instance's hub. The description, the configuration,
     * data-folder paths and the VU pace come from host, and the expansions' preset
     * and script requests go to it; without a host the project has no description.
     */
    explicit ZntProject(Tamber::LocalEvents* hub, ProjectHost* host = nullptr);
    ~ZntProject() override;

    ZntProject(const ZntProject&) = delete;
    ZntProject& operator=(const ZntProject&) = delete;

    /** Fired when the content of an expansion changed. */
    picoevents::Event<> contentChanged;

    // Loading ----------------------------------------------------------------------------

    /**
     * Loads the main expansion at path, the user folder, the further archives and
     * extra folders, refreshes the user content and reads the settings with the
     * tempo divisions. Failures are shown as alerts and leave a partly loaded
     * project.
     */
    void loadProject(const std::string& path);

    /**
     * Loads the parameter definitions from the main expansion's "parameters.json"
     * and hands publishGlobal every parameter's identifier with its index, so the
     * engine can make them script globals. Nothing without a main file system.
     */
    void initParameters(const std::function<void(const std::string& id, int index)>& publishGlobal);

    /** Opens one expansion and appends it; null when expectedId is not empty and the expansion is not of it. */
    ZntExpansion* addExpansion(const std::string& path, const std::string& expectedId);

    // Instance services ------------------------------------------------------------------

    Tamber::LocalEvents* getEvents() const noexcept { return events; }
    ProjectHost* getHost() const noexcept { return host; }
    /** The instance's description; null when there is none. */
    Tamber::PluginDescription* getPluginDescription() const;
    /** A file of the data folder (the host's getDataFilePath; without a host, of the user folder). */
    std::string getDataFilePath(const std::string& name) const;
    /** The "config.json" of the instance's data folder; null without one. */
    Tamber::Configuration* getConfiguration() const;
    /** Member key of the description's "overrideSettings" object; a JSON null when there is none. */
    const picojson::value& getOverrideSetting(const std::string& key) const;
    /** The configuration's "updateServer"; defaultUpdateServer without one. */
    std::string getUpdateServer() const;

    /** The update server when the configuration names none: none, so nothing is asked of any server. */
    static constexpr const char* defaultUpdateServer = "";

    // Expansions and user content ----------------------------------------------------------

    /** "HOME" gives the user expansion; otherwise the first listed expansion with that id; null when none. */
    ZntExpansion* lookupExpansionById(const std::string& id) const;
    /** The first listed expansion with that id, never the user expansion. */
    ZntExpansion* findExpansionById(const std::string& id) const;
    /**
     * The expansion a path names: a "<ABCD>:" prefix is removed from path and its
     * id looked up; without a prefix, or with an id nothing answers to, the first
     * expansion. Null for an empty path or an empty list.
     */
    ZntExpansion* getExpansionForPath(std::string& path) const;
    /** Like getExpansionForPath, but an unknown prefix (or "HOME") answers null. */
    ZntExpansion* findExpansionForPathStrict(std::string& path) const;
    /** findExpansionForPathStrict without changing the path. */
    ZntExpansion* peekExpansionForPath(const std::string& path) const;
    /** The first listed expansion whose file system has the file. */
    ZntExpansion* findExpansionContaining(const std::string& path) const;
    /** "" for the first expansion, else "<" + id + ">:" ("<HOME>:" for the user expansion). */
    std::string getPathPrefix(const ZntExpansion* expansion) const;

    /** Fires contentChanged. */
    void notifyContentChanged();
    /** Refreshes the user expansion, then fires contentChanged. */
    void reloadUserInstruments();
    /** Refreshes the user expansion without the event. */
    void refreshUserContent();
    /** Refreshes the user expansion and every listed expansion, then fires contentChanged. */
    void refreshAllContent();

    const std::vector<std::unique_ptr<ZntExpansion>>& getExpansions() const noexcept { return expansions; }
    ZntExpansion* getMainExpansion() const noexcept { return expansions.empty() ? nullptr : expansions.front().get(); }
    ZntExpansion* getUserExpansion() const noexcept { return userExpansion.get(); }
    const std::string& getUserFolderPath() const noexcept { return userFolderPath; }
    const std::string& getProjectPath() const noexcept { return projectPath; }

    // What scripts see of the project.

    int getNumExpansions() const noexcept { return static_cast<int>(expansions.size()); }
    /** The expansion at index; null outside the list. */
    ZntExpansion* getExpansion(int index) const;
    ZntExpansion* getExpansionById(const std::string& id) const { return lookupExpansionById(id); }
    /** The user expansion's presets, the user's instruments. */
    int getNumUserInstruments() const;
    /** The user instrument at index; empty outside the range. */
    std::string getUserInstrument(int index) const;
    /** The user expansion's file system; null without one. */
    FileSystem* getUserFileSystem() const;

    // Scripts -----------------------------------------------------------------------------------

    /**
     * Registers the expansion class and the project's members in a script context
     * (the engine then offers the project as plugin.project). The project remembers
     * the context to cut the script objects of expansions and file systems loose
     * before they go; the engine calls forgetScriptContext before it drops the context.
     */
    bool registerScriptApi(duk_context* ctx);
    void forgetScriptContext() noexcept;
    /** The context the project's script members live in; null when none. */
    duk_context* getScriptContext() const noexcept { return scriptContext; }
    /** Cuts the script objects of an expansion and its file system loose (they are going). */
    void retireScriptObjects(ZntExpansion* expansion);
    /** Cuts the script object of a file system loose (it is going). */
    void retireScriptObject(FileSystem* files);

    // Parameters and divisions -------------------------------------------------------------

    ParametersDefinition& getParametersDefinition() noexcept { return *parameters; }
    const ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const noexcept override { return tempoDivisions; }

    // Settings ------------------------------------------------------------------------------

    int getControlBlockSize() const noexcept { return controlBlockSize; }
    float getInverseControlBlockSize() const noexcept { return inverseControlBlockSize; }
    float getInstrumentOutputGain() const noexcept { return instrumentOutputGain; }
    float getPanCenterGainCompensation() const noexcept { return panCenterGainCompensation; }
    float getLinearPanCenterGainCompensation() const noexcept { return linearPanCenterGainCompensation; }
    std::int64_t getMaxPolyphony() const noexcept { return maxPolyphony; }
    std::int64_t getMaxLinuxPolyphony() const noexcept { return maxAlternativePolyphony; }
    std::int64_t getVoiceManagerPolyphonyScaling() const noexcept { return voicePoolScaling; }
    bool getFlipTempoSyncTimes() const noexcept override { return flipTempoSyncTimes; }
    bool getFlipTempoSyncDelays() const noexcept override { return flipTempoSyncDelays; }
    bool getSavePresetsAsParameters() const noexcept { return savePresetsAsParameters; }
    bool getReloadInitialTemplateWhenReceivingPreset() const noexcept { return reloadInitialTemplate; }
    bool getIgnoreSampleLoadsWhenLoadingTemplatePreset() const noexcept { return ignoreSampleLoadsForTemplate; }
    std::int64_t getSilentDelayMsAfterPresetChanges() const noexcept { return silentDelayMs; }
    bool getLoadSamplesInBackground() const noexcept { return loadSamplesInBackground; }

private:
    void loadUserFolder();
    void loadExtraExpansionFolders();
    void resetSettings();
    void readProjectSettings();
    static bool splitPrefix(std::string& path, std::string& id);

    std::string projectPath;
    Tamber::LocalEvents* events;
    ProjectHost* host;
    std::vector<std::unique_ptr<ZntExpansion>> expansions;
    std::unique_ptr<ZntExpansion> userExpansion;
    std::string userFolderPath;
    std::unique_ptr<ParametersDefinition> parameters;
    ProjectTempoSyncDivisionsManagers tempoDivisions;
    duk_context* scriptContext = nullptr;
    mutable picojson::value overrideSettings;
    mutable bool overrideSettingsRead = false;
    int controlBlockSize = 128;
    float inverseControlBlockSize = 1.0f / 128.0f;
    float instrumentOutputGain = 1.0f;
    float panCenterGainCompensation = 1.0f;
    float linearPanCenterGainCompensation = 1.0f;
    std::int64_t maxPolyphony = 64;
    std::int64_t maxAlternativePolyphony = 16;
    std::int64_t voicePoolScaling = 4;
    bool flipTempoSyncTimes = false;
    bool flipTempoSyncDelays = false;
    bool savePresetsAsParameters = false;
    bool reloadInitialTemplate = false;
    bool ignoreSampleLoadsForTemplate = false;
    std::int64_t silentDelayMs = 0;
    bool loadSamplesInBackground = false;
};

} // namespace Znt
