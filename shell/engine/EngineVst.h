#pragma once

#include "engine/face/progress/HostProgressNotifier.h"
#include "engine/face/vst/VstPlugin.h"
#include "engine/face/vst/VstProjectHost.h"
#include "engine/instrument/InstrumentEngine.h"
#include "engine/instrument/KeyboardStateMidiProcessor.h"
#include "engine/modules/context/PluginEvents.h"
#include "engine/instrument/ZntInstrument.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "shell/engine/HostValueBits.h"
#include "shell/script/DukglueContextOwner.h"
#include "ui/scripted/FrontEndEngine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tamber {
class ZentraParametersDescription;
}

namespace Znt {

class FileSystem;
class InstrumentParameterResolver;
class ZntPlugin;
class ZntProjectContext;

// The engine object of one plug-in instance: a VST2 effect that builds itself from
// the product's description and parameter files, loads the project, the scripts and
// the instrument when the host opens it, and answers the dispatcher. It owns the
// project, the instrument, the host-parameter values, the engine mutex and the
// display functions; its VST face owns the event hub (PluginEvents) it creates.
// The instrument reaches it through InstrumentEngine (host values, link actions).
//
// Threads: construction, open, load, close, destruction, the editor, idle, every
// script and every state application run on the host's UI thread (the thread that
// constructed the engine). The audio thread processes, writes parameters and runs
// the instrument's control tick, which reports module changes back through
// updateHostParameter; script notifications from there are posted to the UI thread.
// The engine mutex (recursive: a script run while it is held may apply a state) is
// held while a state text is applied and while the editor opens.
class EngineVst : public DukglueContextOwner,
                  public Tamber::VstPlugin,
                  public HostProgressNotifier,
                  public InstrumentEngine,
                  public FrontEndEngine
{
public:
    /** The instrument as the engine makes it: with the keyboard state of its MIDI. */
    using Instrument = Tamber::KeyboardStateMidiProcessor<ZntInstrument>;

    /** The instrument's uid in its own registry. */
    static constexpr const char* instrumentName = "@ZnInstrument";

    /**
     * Builds the hub, the VST face (description and parameters stay the caller's and
     * must outlive the engine) and, when the description has a "name", the module
     * registry and the engine's hub subscriptions.
     */
    EngineVst(audioMasterCallback host, Tamber::PluginDescription* description,
              Tamber::ParametersDescription* parameters);
    ~EngineVst() override;

    EngineVst(const EngineVst&) = delete;
    EngineVst& operator=(const EngineVst&) = delete;

    // Script context ------------------------------------------------------------------------

    /** The owner's context with the engine's classes and the global "plugin"; notifications start off. */
    void createContext() override;
    /** The project forgets the context first, then the owner drops it. */
    void destroyContext() override;

    // Lifecycle ---------------------------------------------------------------------------

    /** Loads the engine once: nothing when an instrument exists or the description has no "name". */
    void open() override;
    /** Drops the script context and closes the instrument (no longer primary, stopped). */
    void close() override;
    /** Project, script context, scripts, instrument and, when wanted, the initial template. */
    void loadEngine();
    /**
     * Replaces the project with the one at path, makes a new script context and runs
     * the expansions' "scripts/" folders. Nothing once the instrument exists (it and
     * its modules keep the project they were built with).
     */
    void loadProject(const std::string& path);
    /** The data archive loadEngine loads. */
    virtual std::string getProjectPath() = 0;
    /** True: loadEngine loads the instrument's initial template. */
    virtual bool wantsInitialTemplate() { return true; }

    /** The engine's instrument; null before loadEngine or when the engine has another plug-in. */
    ZntInstrument* getInstrument() const noexcept;
    /** The instrument's module registered under name; null when none. */
    ZntPlugin* getModule(const std::string& name) const;
    /** The loaded project; null before loadEngine. */
    ZntProject* getProject() const noexcept { return project.get(); }
    /** The data folder of the product ("/"-terminated); the description's unless a product class says. */
    std::string getDataFolder() override;

    // Parameters -----------------------------------------------------------------------------

    /**
     * Stores the host value and, once the instrument has state and until close, applies it
     * through the definitions. A value other than a kept state's releases that state: a
     * write from inside (the editor, a script) makes the instance its own.
     */
    void setParameter(int32_t index, float value) override;
    /**
     * A host's write: while a state the engine could not use stands (and none waits), the
     * value becomes the state's (the host reads it back, and a save gives the state with
     * it) and the engine, which plays on as it was, is left alone; otherwise setParameter.
     */
    void hostSetsParameter(int32_t index, float value) override;
    /**
     * The stored host value (while a restored state waits, the value it restores; while a
     * state the engine could not use is kept, the value it brings); 0 outside the list.
     */
    float getParameter(int32_t index) override;
    /** Applies a host value through the parameter definitions, then tells the scripts. */
    void setEngineParameter(int index, float value) override;
    float getEngineParameter(int index) override { return getParameter(index); }
    /** Recomputes one host value from the modules and tells the editor and the scripts (control tick). */
    void updateHostParameter(int index);
    /** The display text of the current value, cut to the VST2 length. */
    void getParameterDisplay(int32_t index, char* text) override;
    /** The display text of the current value, whole: the host's copy and the editor's are cut from it. */
    virtual std::string getParameterDisplayText(int32_t index) { return getDisplayText(index, -1.0f); }
    /** The definitions' text of value (-1: the current one), or the bound display function's. */
    std::string getDisplayText(int index, float value);
    bool canParameterBeAutomated(int32_t index) override { return isParameterAutomationEnabled(index); }
    virtual bool isParameterAutomationEnabled(int index);
    void enableParameterAutomation(int index, bool enable);
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    int getParameterNumSteps(int index);
    float getParameterDefaultValue(int index);
    float parseParameterValue(int index, const std::string& text);
    std::string getParameterNameOf(int index);
    bool hasLinkedParameters(int index);
    void setScriptBeginEditEnabled(bool enable) noexcept { scriptBeginEdit = enable; }
    /** The parameters of a randomization group move by amount; see randomizePreset in the source. */
    void randomizePreset(const std::string& group, float amount);

    using DisplayFunction = std::function<std::string(float)>;
    using VuDisplayFunction = std::function<std::string(float, float, float)>;
    /** Binds a display text function to a parameter; false (nothing bound) when its test call throws. */
    bool bindParameterDisplayFunction(int index, DisplayFunction function);
    void unbindParameterDisplayFunction(int index);
    bool bindVuDisplayFunction(int index, VuDisplayFunction function);
    /** The function bound to index, else the one bound to -1, else an empty one. */
    VuDisplayFunction getVuDisplayFunction(int index) const;
    void unbindVuDisplayFunction(int index);

    /** True while scripts asked for parameter notifications (the script's "wantParametersNotifications"). */
    bool wantsParametersNotifications() const noexcept { return wantParametersNotifications.load(); }
    void setWantParametersNotifications(bool wanted) noexcept { wantParametersNotifications.store(wanted); }

    // Link actions of the parameter definitions (the instrument's control tick, audio thread).
    void linkHook(int destination) override { updateHostParameter(destination); }
    void reportToHost(int destination) override;
    void requestHostDisplayRefresh() override { requestDisplayUpdate(); }
    void sendEditGesture(int destination) override;

    // State and presets ------------------------------------------------------------------------

    /**
     * The member of the engine's state chunk that holds the host values it was saved
     * with: one integer per host parameter, in index order, the bit pattern of its 32-bit
     * float, so that a restore gives the host back exactly what it read. The instrument's
     * loader skips it; states written before it existed do not have it.
     */
    static constexpr const char* hostValuesKey = HostValueBits::key;

    /** Any pending state and its main-timer call are cancelled first. */
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    /**
     * Applies a state text under the engine mutex. A state that brings its host values
     * (hostValuesKey) leaves every host parameter at the value it was saved with; one
     * without them has its values recomputed from its modules.
     */
    bool setStateString(const std::string& text) override;
    /** The instrument's state with the host values (hostValuesKey); the placeholder's text without state. */
    std::string stateText(bool compress) override;
    /** The host values of a state text (none for a text without them), one entry per host parameter. */
    Tamber::PendingState::HostValues hostValuesOfState(const std::string& text) override;
    /** Writes the host's writes into a kept state's host values (HostValueBits). */
    bool writeHostValuesInto(std::string& text, const Tamber::PendingState::HostWrites& writes) override;
    /** Takes the host values of the state about to be applied. */
    void stateParsed(picojson::value& state) override;
    /** A document of the instrument's own kinds (ZntInstrument::isOwnDocument), with or without the data. */
    bool isOwnState(const picojson::value& state) override;
    /** The instrument's initial template; cancels a state still waiting. */
    bool loadDefaultState() override;
    /** Loads a preset by name from an expansion, or from a quick slot (UI thread). */
    void loadPreset(const std::string& name, ZntExpansion* expansion, bool quickSlot);
    /**
     * The hub's preset-changed handler: a kept state released, host values recomputed from
     * the modules (those a restored state brings are then put back as they were saved),
     * the scripts told.
     */
    void whenPresetChanged();
    /** Runs text in the script context and replaces it with the result (unchanged on failure). */
    void evaluateScript(std::string& text);

    // Processing, idle, editor, vendor calls -----------------------------------------------------

    bool wantsIdleTimer() override { return true; }
    /** Parameter reports, the idle event, then the face's idle work. */
    bool onIdle(void*& userData) override;
    /** Loads the initial template when nothing was loaded yet, then opens the editor. */
    bool openEditor(void* parentWindow) override;
    /**
     * "znt0": the data folder into the host's buffer; "zntd": a host parameter's default
     * (the parameter definitions'); "zntl": whether the last host state was refused and
     * what the last state applied left out (the instrument's alert text); everything else
     * as the face answers.
     */
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

    // The script face (members of "plugin"; UI thread) -----------------------------------------------

    /**
     * Unique names of the instrument's registry in ascending order: with "*" + suffix
     * every name longer than the suffix that ends with it, otherwise the name equal to
     * pattern. Empty without an instrument or for an empty pattern.
     */
    std::vector<std::string> findModules(const std::string& pattern) const;
    /**
     * A file system on a folder (created, one level, when missing) or on a file, for
     * a script. Only the data folder and the user-content folder are reachable: a
     * relative path lies in the data folder, ".." components and paths leading
     * elsewhere (symbolic links followed) are refused with std::invalid_argument.
     * The engine keeps it until destroyFilesystem or until the context goes.
     */
    FileSystem* createFilesystem(const std::string& path);
    /** Deletes a file system createFilesystem made (its script object is cut loose); anything else is left alone. */
    void destroyFilesystem(FileSystem* files);
    /** Number of file systems scripts hold. */
    std::size_t getNumScriptFileSystems() const noexcept { return scriptFileSystems.size(); }
    /**
     * Runs code in the live engines of the same product (description "name" and
     * "vstid") through their hubs; mode 1 runs here first, 2 here last, anything
     * else only in the others. Each entry is that engine's completion text.
     */
    std::vector<std::string> runOnAllInstances(const std::string& code, int mode);

    // Shared with the script object --------------------------------------------------------------

    PluginEvents* getPluginEvents() const noexcept { return pluginEvents; }
    const std::string& getVersion() const noexcept { return version; }
    std::recursive_mutex& getEngineMutex() noexcept { return engineMutex; }
    /** The number of host values (the definitions' parameter count after a load). */
    std::size_t getNumHostValues() const noexcept { return values.size(); }

    // The scripted editor's face (UI thread) ---------------------------------------------------------

    float getUiParameter(int32_t index) override { return getParameter(index); }
    int32_t getUiNumParameters() override { return static_cast<int32_t>(getNumHostValues()); }
    std::string getUiParameterDisplay(int32_t index) override;
    ZntProject* getFrontEndProject() override { return getProject(); }
    duk_context* getFrontEndContext() override { return getContext(); }
    void runFrontEndScript(const std::string& text) override { runScript(text); }
    void runFrontEndScripts(const FileSystem& fileSystem, const std::string& folder) override
    {
        runAllScriptsInFolder(fileSystem, folder, false, -1);
    }
    PluginEvents* getFrontEndEvents() override { return pluginEvents; }
    Tamber::MainTimer& getFrontEndTimer() override { return getMainTimer(); }
    void setFrontEndParameter(int32_t index, float value) override { setParameterAutomated(index, value); }
    float getFrontEndParameterDefault(int32_t index) override { return getParameterDefaultValue(index); }
    intptr_t askHostCanDo(const std::string& text) override;
    intptr_t askHostVendorSpecific(intptr_t lArg1, intptr_t lArg2, void* ptrArg, float floatArg) override;
    void applyHostTempo(float tempo) override;
    Tamber::VuMeterProvider* getFrontEndVuMeter(bool input) override
    {
        return input ? getInputVuMeter() : getOutputVuMeter();
    }
    Tamber::VuMeterProvider* findFrontEndModuleVuMeter(const std::string& name) override;
    void beginFrontEndGesture(int32_t index) override;
    void endFrontEndGesture(int32_t index) override;
    Tamber::ISampleDataProviderInterface* findModuleCurveSource(const std::string& name) override;
    Tamber::ISampleDataProviderInterface* getInstrumentCurveSource() override;

protected:
    /** The product class names its version. */
    void setVersion(const std::string& text) { version = text; }
    /**
     * The list the host is told of decides every parameter's default, whatever the data's
     * modules say (a product built into the plug-in); the values start there. It must
     * outlive the engine.
     */
    void announceDefaultsOf(const Tamber::ZentraParametersDescription* list);

private:
    class ProjectRequests;

    ZntProject::ParametersDefinition* definitions() const noexcept;
    // The placeholder a host gave back: the default state with the values it brings.
    bool takePlaceholder(const picojson::value& state);
    // The host values from the modules, then those of the state being applied put back
    // (those the host wrote while it could not be used go to the modules too).
    void applyRestoredValues();
    // Every module's voices land on their parameters at once.
    void landModules();
    // A host's value as the parameter takes it: within 0 … 1, a NaN its default.
    float heldValue(int32_t index, float value);
    InstrumentParameterResolver* resolverFor() const noexcept { return resolver.get(); }
    void subscribeToHub();
    // The edit gesture's start: with or without the scripts' "beginEdit(N)" text.
    bool startEdit(int32_t index, bool withScriptText);
    void notifyParameterChanged(int index, float value);
    static void deliverParameterChange(void* engine, void* packed);
    void reportIdleParameters();
    void registerScriptApi();

    PluginEvents* pluginEvents = nullptr;
    std::unique_ptr<ProjectRequests> projectRequests;
    std::unique_ptr<ZntProject> project;
    std::unique_ptr<ZntProjectContext> projectContext;
    std::unique_ptr<InstrumentParameterResolver> resolver;
    std::recursive_mutex engineMutex;
    std::map<int, DisplayFunction> displayFunctions;
    std::map<int, VuDisplayFunction> vuDisplayFunctions;
    std::atomic<bool> scriptBeginEdit{false};
    std::atomic<bool> wantParametersNotifications{false};
    // One value per definition; resized only on the UI thread while no block runs.
    std::vector<float> values;
    std::string version;
    // True while a state text is applied: a default state loaded from inside it must
    // not cancel the pending text being applied.
    bool applyingState = false;
    // The host values of the state being applied (UI thread, while it is applied);
    // empty for a state without them.
    Tamber::PendingState::HostValues restoredValues;
    // Which of them the host wrote while the state could not be used: their modules take them.
    std::vector<bool> restoredWrites;
    // The product's own list, when it decides the defaults (see announceDefaultsOf).
    const Tamber::ZentraParametersDescription* announcedList = nullptr;
    // Counts the preset-changed handler's runs (UI thread): whether a default state loaded anything.
    std::uint64_t presetChanges = 0;
    // The engine's own handlers on the hub; dropped first when the engine goes.
    picoevents::ScopedCallbacksHolder hubSubscriptions;
    // File systems that scripts opened with createFilesystem.
    std::vector<std::unique_ptr<FileSystem>> scriptFileSystems;
};

} // namespace Znt
