#pragma once

#include "engine/modules/base/Collapsible.h"
#include "engine/modules/base/StateMembers.h"
#include "engine/modules/base/ZntPluginsContainer.h"
#include "engine/modules/registry/ZntPluginInfo.h"
#include "engine/project/divisions/TempoSyncDivisionsManager.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "framework/json/Serializable.h"
#include "framework/modulation/ModulationTarget.h"
#include "framework/plugin/InternalSynth.h"
#include "framework/voices/IVoiceManager.h"
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceManagerHolder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tamber {
class IBlockSizeBuffers;
class GlobalEventsQueue;
class MainTimer;
class TuningScale;
} // namespace Tamber

namespace Znt {

class InstrumentContext;
class LayerContext;
class ModuleEvents;
class ProjectContext;
class ZntEffect;

// The base of every engine module: effects, filters, modulators, oscillators, MIDI
// players, utilities, the layer and the modules that hold other modules. It lives
// inside an instrument (and possibly a layer), knows its static descriptor, carries
// the three common parameters ("Bypass", "Tempo sync", "Contextual"), can be
// bypassed (also by modulation), runs per note or as one global voice, reports a
// CPU cost, may own one custom feedback effect that processes its voices' output,
// and saves and restores its module and program state.
//
// Threads: the UI thread constructs, places, starts, stops and destroys modules,
// applies states, changes processing levels and installs feedback effects; the
// audio thread renders, runs controlBlockTick and handles MIDI. The voice manager
// is published atomically (VoiceManagerHolder): every use outside the owner's swap
// holds the reader count. Parameter changes reach the audio side through the
// framework's change bits and are applied in bulk once per control block.
class ZntPlugin : public Tamber::InternalSynth,
                  public ZntPluginsContainer,
                  public Collapsible,
                  protected picoevents::ScopedCallbacksHolder
{
public:
    class ZntVoice;

    // Indices of the parameters every module has; a module's own follow them.
    enum CommonParameter
    {
        Bypass = 0,     // on switch: 1 runs the module, 0 bypasses it
        TempoSync = 1,  // times and rates follow the host tempo
        Contextual = 2, // stored and saved; the base gives it no behaviour
        NumCommonParameters = 3
    };

    /** Processing level of a module that has not been given one yet. */
    static constexpr std::uint8_t levelNotSet = 255;

    // The per-module settings object ("pluginSettings" in the program state); each
    // module kind defines its keys.
    class Settings : public Tamber::Serializable
    {
    public:
        /** Back to the module's defaults. */
        virtual void reset() = 0;
        /** What the settings read besides what they write, and what their members name (StateMembers); none here. */
        virtual void listStateMembers(StateMembers& members) { (void)members; }
    };

    // The module-level target of modulation links on parameter 0: a link that
    // drives "Bypass" switches the whole module, once per control block.
    class ZntBypassModulationProcessor : public Tamber::ModulationTarget
    {
    public:
        explicit ZntBypassModulationProcessor(ZntPlugin* owner);

        /** Index 0 only: bypasses the module exactly when value is at most 0.5. */
        void setModulation(int index, float value) override;
        float getParameterValue(int index) override;
        bool isParameterBipolar(int index) override;
        /** Always true. */
        bool isAvailable() const noexcept { return true; }

    private:
        ZntPlugin* module;
    };

    /** A module of instrument (which may be null in tools), wanting the uid name. */
    ZntPlugin(InstrumentContext* instrument, const std::string& name);
    ~ZntPlugin() override;

    // Framework operations ------------------------------------------------------------

    /** Unregisters from the instrument and destroys the custom feedback effect. */
    void beforeDestroy() override;
    /** Framework start, caches flags 0x40 and 0x1000, subscribes to the idle event with 0x800. */
    void start() override;
    /** Ends subscriptions, closes the editor view, deletes the voice manager, framework stop. */
    void stop() override;
    /** The voices playing are told and the idle ones cleared, then the same in the feedback effect. */
    void suspend() override;
    void resume() override;
    void transportStarted() override;
    void transportStopped() override;
    /** Every voice re-applies all parameters (the caller keeps the audio thread away). */
    void setSampleRate(float rate) override;
    void setBlockSize(int frames) override;
    /** The project's control block length; 128 without a project. */
    int getControlBlockSize() override;
    float getInverseControlBlockSize() override;
    /** The descriptor's identifier (saved as "path"). */
    std::string getPath() override;
    /** The descriptor's display name. */
    std::string getPluginName() override;
    int getNumParameters() override;
    /** Grows the values (and the modulated copy); rebuilds a running voice manager. */
    void setNumParameters(int count) override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    int getParameterType(int index) override;
    int getParameterStyle(int index) override;
    /** Stores, marks changed, keeps the passed value as the modulated copy, marks the layer. */
    void setParameter(int index, float value) override;
    /** Parameter 0 snaps to 0 or 1 and switches the bypass state when it changes. */
    void adjustParameterValue(int index, float& value) override;
    /** Applies a changed parameter to the voices that are not modulated on it (audio thread). */
    void parameterChanged(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    void getState(picojson::value& out) override;
    bool setState(picojson::value& in) override;
    using Tamber::InternalPlugin::setState;
    bool readState(picojson::value& in, bool fullState) override;
    void writeState(picojson::value& out, bool omitSelf) override;
    /** The voice manager's processReplacing under the reader count. */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    void renderAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Tempo to the voices, parameter changes and modulation, bypass modulation, the feedback effect's tick. */
    void controlBlockTick() override;
    void parametersChangedForDisplay(std::uint64_t word0, std::uint64_t word1) override;
    void reservedDisplayHook() override {}
    bool writesParameters() override { return true; }
    /** Applies a "parameters" array of the state being read, migrating old layouts. */
    void readParameters(const picojson::array& values) override;

    // MIDI face: forwarded to the voice manager ---------------------------------------

    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int channel, int note, int velocity) override;
    void allNotesOff(int channel) override;
    void pitchBend(int channel, float value) override;
    void sustain(int channel, bool down) override;

    // Voice provider ------------------------------------------------------------------

    /** Takes the last idle voice of the manager's pool; null when none or no manager. */
    Tamber::IVoice* popFreeVoice() override;
    /** Starts a voice under parentVoice; null when none started. */
    Tamber::IVoice* startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel,
                               Tamber::IVoice* parentVoice) override;
    /** Releases the voice's note on its channel (velocity 0). */
    void stopVoice(Tamber::IVoice* voice) override;

    // Container face ------------------------------------------------------------------

    ZntPlugin* addOscillator(const std::string& id, const std::string& name) override;
    /** Installs a custom feedback effect of the identifier (the name is not used). */
    ZntPlugin* addEffect(const std::string& id, const std::string& name) override;
    ZntPlugin* addModulator(const std::string& id, const std::string& name) override;
    ZntPlugin* addMidiPlayer(const std::string& id, const std::string& name) override;
    ZntPlugin* addUtility(const std::string& id, const std::string& name) override;
    ZntPlugin* findModule(const std::string& id, const std::string& name) override;
    Tamber::InternalPlugin* getContainerOwner() override { return this; }

    // Module operations ---------------------------------------------------------------

    /** Stores the bypass state and tells the voices. */
    virtual void setBypassed(bool state);
    /** Every active voice gets the bypass state (under the reader count). */
    virtual void propagateBypass();
    /** Builds a new voice manager and swaps it in (UI thread). */
    virtual void recreateVoiceManager();
    virtual void setSustain(int channel, bool down);
    /** Every voice leaves now, or at its next render when deferred. */
    virtual void stopAllVoices(bool deferred);
    /** A new voice manager full of this module's voices: 1 at a global level, else getVoicePoolSize. */
    virtual Tamber::IVoiceManager* createVoiceManager() = 0;
    /** Places the module in a layer (and so in the layer's instrument). */
    virtual void setLayer(LayerContext* owner);
    /** Registers with the instrument and resolves a "[$]" name. */
    virtual void setInstrument(InstrumentContext* owner);
    /** False for modules that split the signal into separately processed parts. */
    virtual bool isSingleSignalPath() { return true; }
    /** Level 0 needs flag 0x8, levels 1 and 2 flag 0x10. */
    virtual bool isProcessingLevelSupported(std::uint8_t level);
    /** Descriptor flag 0x400. */
    virtual bool rendersWhenBypassed();
    /** The per-voice cost when the module runs globally, else 0. */
    virtual float getGlobalCpuCost();
    /** The descriptor's weight plus the feedback effect's. */
    virtual float getCpuCostPerVoice();
    /** The global cost, plus the per-voice cost times the layer's polyphony when per voice in a layer. */
    virtual float getTotalCpuCost();
    /** Descriptor flag 0x100 (the key is not looked at). */
    virtual bool acceptsCustomFeedbackPlugin(const std::string& key);
    /** A copy made by the parent module, the layer or the instrument. */
    virtual ZntPlugin* duplicate();
    /** Containers copy a child; null here. */
    virtual ZntPlugin* duplicateChildModule(ZntPlugin* child);
    /** Stores the level and passes it to the feedback effect; nothing else. */
    virtual void setProcessingLevel(std::uint8_t level);
    /** New voice manager, feedback effect rebuilt, global voice restarted, change announced. */
    virtual void rebuildVoices(bool notify, bool restart);
    /** Announces a rebuild; effects and modulators fire hub events. */
    virtual void notifyChanged() {}
    /** 1 when level 1 is supported, else 0. */
    virtual std::uint8_t getDefaultProcessingLevel();
    virtual bool clearOnTransportStart() { return false; }
    virtual bool clearOnTransportStop() { return false; }
    virtual bool supportsTempoSync() { return false; }
    virtual bool affectsAudio() { return true; }
    /** Called after parameter 1 changed the tempo-sync state. */
    virtual void tempoSyncChanged() {}
    virtual void setSealed(bool state);
    /** Creates and installs a feedback effect of the identifier; null when refused or unknown. */
    virtual ZntEffect* createCustomFeedbackPlugin(const std::string& key);
    /** Every UI idle call, for modules with descriptor flag 0x800. */
    virtual void onIdle() {}
    /** Starts the single voice of a global module when none plays. */
    virtual void startGlobalVoice();
    /** The bypass modulation target for index 0; null for other indices. */
    virtual Tamber::ModulationTarget* getBypassModulationProcessor(int parameterIndex);
    /** Every active voice renders its bypassed form (under the reader count). */
    virtual void renderBypassed(float** outputs, int offset, int frames) noexcept;
    /** Start of each sub-block for modules listed as buses. */
    virtual void prepareBusBlock(float** inputs, float** outputs, int offset, int frames);
    virtual std::string getPanelPresetFolder() { return {}; }
    virtual void setPanelPresetFolder(const std::string& name) { (void)name; }
    /** The module type's descriptor. */
    virtual const ZntPluginInfo& getPluginInfo() = 0;
    virtual int getNumPresetParameters() { return 0; }
    virtual std::string getPresetParametersName(int index);
    /** JSON text of an object whose "parameters" is the set's parameter array. */
    virtual std::string getPresetParametersJson(int index);
    /** Applies a preset-parameter set. */
    virtual void setPresetParameters(int index);
    /** Pass 0 rebuilds and restarts the voices; every pass refreshes the modulated copy. */
    virtual void cachePresetParameters(int pass);
    /** Forgets the feedback effect when child is it (not deleted here). */
    virtual void removeChildPlugin(ZntPlugin* child);
    /** True when the module's layer is a clone of another layer. */
    virtual bool isInClonedLayer();
    virtual void resetVoicesAfterProgramChange();
    /**
     * The bytes this module's voices hold in the buffers its settings size, which never
     * shrink: what the memory bound counts the module at when that is more than its
     * settings ask (0: it holds none of its own).
     */
    virtual double heldVoiceBytes() const { return 0.0; }
    /** Moves the module's own parameters behind the common ones in arrays of older states. */
    virtual void migrateParameterArray(picojson::array& values, const picojson::value& state);
    /** True when state carries an "ncpp" other than 3. */
    virtual bool needsParameterMigration(const picojson::value& state);
    /** Applies a processing level: rebuilds and restarts the voices; an unsupported level is ignored. */
    virtual void changeProcessingLevel(std::uint8_t level);
    /** Applies a parameter array (migrated when state asks for it); later parameters take their defaults. */
    virtual void readParameters(const picojson::array& values, const picojson::value& state);
    /**
     * Settings given apart from a state (a parameter document's), taken as the state reader
     * takes "pluginSettings": the product's override over them, the voices' values applied
     * through them again, and the voices told.
     */
    virtual void takeSettings(const picojson::value& given);

    // Non-virtual services ------------------------------------------------------------

    /** Voices a per-voice manager preallocates: "maxPolyphony" × "voiceManagerPolyphonyScaling". */
    int getVoicePoolSize() const;
    std::int64_t getMaxPolyphony() const;
    std::int64_t getMaxLinuxPolyphony() const;
    /** Installs (or with null removes) the custom feedback effect, rewiring the voices' child voices. */
    void setCustomFeedbackPlugin(ZntEffect* effect);
    /** Rebuilds the top-most module of the parent chain with processing suspended. */
    void restartVoices();
    /**
     * resetToFresh on every active and idle voice, then the same in every module this one
     * holds (its feedback effect, a container's children), which leaves the module as a
     * fresh one. The engine clears this way after a bad block on the audio thread: no
     * allocation, no lock.
     */
    virtual void resetAllVoices() noexcept;
    /** settingsChanged on every active and idle voice. */
    void notifyVoicesSettingsChanged();
    /**
     * Every voice takes the module's values now, as a voice that starts takes them: changes
     * not yet dispatched reach it, and none glides in from the value it had.
     */
    void applyValuesToVoices();
    /** Fades every playing voice out over samples (0: stops them at once). */
    void fadeOutAllVoices(int samples);
    /** Stores the feedback effect and re-wires child voices without starting or destroying modules. */
    void attachFeedbackVoices(ZntEffect* effect);
    /** Replaces a voice's child voice by a new one of the current feedback effect. */
    void restartChildVoice(ZntVoice* voice);
    /** 0 or 1 for parameter 0 by the bypass state; otherwise the newest voice's value. */
    float getModulatedParameter(int index) const;
    void setModulatedValue(int index, float value) noexcept;
    /**
     * Renames the module (the script's uid setter): refused when another object holds
     * the uid; otherwise fires the hub's uid-changed event and re-registers.
     */
    bool setUid(const std::string& newUid);
    /** The live module registered under uid in the instance, or null. */
    ZntPlugin* findModuleByUid(const std::string& uid) const;
    /** The instance registry's entry of uid: none when the uid is not registered, else what it holds (maybe null). */
    std::optional<Tamber::InternalPlugin*> findRegistryEntry(const std::string& uid) const;
    /** The instance's engine hub; null without an instrument. */
    ModuleEvents* getModuleEvents() const noexcept;
    /** The instance's global events queue; null without one. */
    Tamber::GlobalEventsQueue* getGlobalEventsQueue() const;
    /** The instance's main timer; null without one. */
    Tamber::MainTimer* getMainTimer() const;
    /** The instrument's four-channel render buffers; null without an instrument. */
    Tamber::IBlockSizeBuffers* getRenderBuffers() const;
    /** The output buffers of the block the instrument is processing; null without one. */
    float** getCurrentOutputBuffers() const;
    /** Runs the throttled display refresh start on the UI thread. */
    void requestRefreshOnUiThread();

    // Display, tempo-sync and pan functions ---------------------------------------------

    /** The division table in use: the module's own, else the project's common table. */
    const TempoSyncDivisionsManager& getTempoSyncDivisionsManager() const;
    /** With create, makes a copy of the project's table the module's own (callback told once); answers the own table.
     */
    TempoSyncDivisionsManager* ensureOwnTempoSyncDivisions(
        bool create, const std::function<void(TempoSyncDivisionsManager&)>& callback = {});
    /** Seconds of the division x selects, at the host tempo. */
    float tempoSyncTimeFromNormalized(float x) const;
    /** Hz of the division x selects, at the host tempo. */
    float tempoSyncRateFromNormalized(float x) const;
    /** Beats of the division x selects. */
    float tempoSyncDivisionFromNormalized(float x) const;
    /** The project's label of the division x selects. */
    std::string tempoSyncDivisionLabel(float x) const;
    /** The normalised value that selects the division of that label; -1 when none has it. */
    float tempoSyncValueFromLabel(const std::string& label) const;

    // The helpers that need no module (rate multipliers, file names, balance, the
    // quarter sine) are free functions in ModuleDisplay.h.

    /** "C#3": name and octave of a note, the octave shifted by "midiNoteDisplayOffset". */
    std::string getNoteNameDisplay(int note) const;
    /** Constant-power pan gains of position x (0 left, 1 right), scaled by "panCenterGainCompensation". */
    void computePanGains(float x, float& left, float& right) const noexcept;
    /** Linear pan gains of position x, scaled by "linearPanCenterGainCompensation". */
    void computeLinearPanGains(float x, float& left, float& right) const noexcept;

    // State helpers ----------------------------------------------------------------------

    /**
     * Rewrites every "uid" and "mainEnv" of a state that is about to be applied to a
     * copy of a module: the state's own uid becomes this module's, every other uid
     * gets the copy prefix ("_{n}_" from the instrument's copy counter when prefix
     * is empty), replacing an earlier copy prefix. Two different uids never become
     * the same new uid.
     */
    void updateUids(picojson::value& state, std::string prefix = {});

    /**
     * The members a state may give the module that it reads without writing them back
     * (older states' keys, members it writes only at times), and those an entry of one
     * of its lists must give. Every other member is one the module writes of itself, and
     * a state's is compared with what it writes (reportWhatItCouldNotTake). A module
     * class that reads more adds its own to its base's.
     */
    virtual void listStateMembers(StateMembers& members);

    /**
     * After the module took state while its instrument applies a state, and every module
     * of that state is made and linked: tells the instrument each member of state it did
     * not take (reportUnusableMember), so that the instrument names it with the modules
     * it lacks. state is compared with what the module writes of itself now
     * (StateComparison): a member it neither writes nor reads, one of another kind, a
     * value in "parameters" that is neither a number nor "-", a link that did not take,
     * and the same within its settings and the modules it holds. A member that is absent
     * is not: older states lack members. UI thread.
     */
    void reportWhatItCouldNotTake(const picojson::value& state);

    /** After a rack made the module from entry: tells the instrument when another module holds the entry's uid. */
    void reportItsUidGone(const picojson::value& entry);

    // Accessors -----------------------------------------------------------------------------

    bool isBypassed() const noexcept { return bypassed.load(std::memory_order_relaxed); }
    /** Control ticks the module has run (audio thread): a voice every note shares gets one pass per tick. */
    std::uint32_t getControlTickCount() const noexcept { return controlTicks; }
    bool isLoadingState() const noexcept { return loadingState; }

    // Marks the module as loading state for a scope and puts the previous mark
    // back when the scope ends, also through an exception (loads nest).
    class LoadingStateScope
    {
    public:
        explicit LoadingStateScope(ZntPlugin& module) noexcept : module_(module), previous_(module.loadingState)
        {
            module.loadingState = true;
        }
        ~LoadingStateScope() { module_.loadingState = previous_; }
        LoadingStateScope(const LoadingStateScope&) = delete;
        LoadingStateScope& operator=(const LoadingStateScope&) = delete;

    private:
        ZntPlugin& module_;
        bool previous_;
    };
    bool isTempoSync() const noexcept { return tempoSync; }
    bool isSealed() const noexcept { return sealed; }
    bool receivesMidi() const noexcept { return receivesLayerMidi; }
    bool followsHostTransport() const noexcept { return followsTransport; }
    std::uint8_t getProcessingLevel() const noexcept { return processingLevel; }
    ZntPlugin* getParentModule() const noexcept { return parentModule; }
    /** Makes this module a child of a container module (an effect chain), UI thread. */
    void setParentModule(ZntPlugin* parent) noexcept { parentModule = parent; }
    LayerContext* getLayer() const noexcept { return layer; }
    InstrumentContext* getInstrument() const noexcept { return instrument; }
    ProjectContext* getProject() const noexcept { return project; }
    ZntEffect* getCustomFeedbackPlugin() const noexcept { return customFeedbackPlugin; }
    std::int32_t getCurrentPresetParameters() const noexcept { return currentPresetParameters; }
    Settings* getSettings() const noexcept { return settings.get(); }
    TempoSyncDivisionsManager* getOwnTempoSyncDivisions() const noexcept { return ownTempoDivisions.get(); }
    const std::string& getStash() const noexcept { return stash; }
    void setStash(const std::string& text) { stash = text; }

    // Walks of the voices under the reader count. F takes a ZntVoice&.
    template <class F>
    void forEachActiveVoice(F&& f) const;
    template <class F>
    void forEachVoice(F&& f) const; // active, then idle

protected:
    /**
     * Keeps name, the uid of a module this one refers to, through the hub's rename
     * events, and calls removed once that module is removed (name still holds its
     * uid). The subscriptions end when the module stops. UI thread.
     */
    void followModuleName(std::string& name, std::function<void()> removed);

    /**
     * The recipe of createVoiceManager: a voice manager of outputs channels whose
     * pool is filled now with voices V(module), one at a global processing level,
     * else getVoicePoolSize() (at least one).
     */
    template <class V, class M>
    static Tamber::IVoiceManager* makeVoiceManager(M* module, int outputs)
    {
        const int poolSize = module->getProcessingLevel() != 0 ? 1 : std::max(module->getVoicePoolSize(), 1);
        auto* manager = new Tamber::VoiceManager<V>(outputs, static_cast<std::size_t>(poolSize));
        manager->fillPool(module);
        // A voice that keeps the base pass does nothing in it until a link reaches it.
        static_cast<ZntPlugin*>(module)->voicesPassOnlyLinks.store(
            std::is_same_v<decltype(&V::applyModulations), void (ZntVoice::*)()>, std::memory_order_relaxed);
        return manager;
    }

    /** The settings object the module owns from now on. */
    void setSettings(std::unique_ptr<Settings> object) { settings = std::move(object); }
    /** The settings object reads saved ("pluginSettings", null: none) with the product's override over it. */
    void readSettings(const picojson::value* saved);

    // Walks without the reader count, for callers that keep the audio thread away.
    template <class F>
    void forEachVoiceUnguarded(F&& f) const;

    // Child voices of the playing voices follow the current feedback effect.
    void rewireChildVoices(ZntEffect* effect);

    std::unique_ptr<Settings> settings;
    bool loadingState = false;
    bool receivesLayerMidi = false;
    bool followsTransport = false;
    std::uint8_t processingLevel = levelNotSet;
    bool tempoSync = false;
    bool sealed = false;
    ZntPlugin* parentModule = nullptr;
    LayerContext* layer = nullptr;
    InstrumentContext* instrument;
    ProjectContext* project;
    std::unique_ptr<ZntBypassModulationProcessor> bypassModulation;
    std::int32_t currentPresetParameters = -1;
    std::vector<float> modulatedValues;
    ZntEffect* customFeedbackPlugin = nullptr;
    std::unique_ptr<TempoSyncDivisionsManager> ownTempoDivisions;
    std::string stash;
    std::atomic<bool> bypassed{false};
    std::uint32_t controlTicks = 0;
    // The tick leaves out its voice pass, a reader claim and a walk of the voices, while
    // it would be empty: the voices keep the base pass (links and the child voice only),
    // and no voice was ever linked nor a feedback effect set (both marks stay).
    std::atomic<bool> voicesPassOnlyLinks{false};
    std::atomic<bool> voicesNeedPass{false};

private:
    void resolveContainerName();

    // The state whose "parameters" array the framework is applying.
    const picojson::value* stateBeingRead = nullptr;
};

} // namespace Znt

// Voices are part of the module: whoever sees the module sees them too.
#include "engine/modules/base/ZntVoice.h"
