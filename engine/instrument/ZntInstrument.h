#pragma once

#include "engine/face/vst/EngineMemoryBound.h"
#include "engine/instrument/GainSmoother.h"
#include "engine/instrument/InstrumentEngine.h"
#include "engine/modules/context/PluginEvents.h"
#include "engine/instrument/PluginsRegistryHolder.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "engine/instrument/parameters/InstrumentParameterResolver.h"
#include "engine/modules/base/ZntPluginsContainer.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/macro/ModulatorRacksProvider.h"
#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/oscillators/OscContexts.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/InternalPluginRack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/registry/StateFootprint.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "framework/modulation/ModulationLink.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/plugin/UniqueName.h"
#include "framework/tuning/TuningScale.h"
#include "platform/CpuPause.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {
class Configuration;
}

namespace Znt {

class ProjectContext;
class ZntExpansion;
class ZntPlugin;
class ZntProject;

// The engine's sound-producing object, the root of the module graph: a stack of
// layers and four instrument-level racks (effects, modulators, MIDI players,
// utilities), the registry of every live module of the instance, the list of effect
// buses, the tuning scale, the pool of modulation links, seven parameters of its own
// (level, pan, transpose, wet), the render buffers of its layers, and the pause
// protocol that lets the UI thread edit what the audio thread reads. Every module
// keeps a pointer to it and reaches through it (InstrumentContext) the instance's
// hub, uid registry and project. The engine creates the concrete class
// Tamber::KeyboardStateMidiProcessor<ZntInstrument>, starts it and makes it primary.
//
// Threads: construction, start, stop, editing, state and settings run on the host
// UI thread; processing, ticks and MIDI on the audio thread. Everything the audio
// thread walks (racks, layer stack, bus list, solo layer) is published by pointer
// exchange with reader counts; writers spin until the readers have left. The pause
// protocol: the audio thread raises the in-use count, then skips the block while
// the pause count is above 0; suspendProcessing raises the pause count and waits
// for the in-use count to reach 0.
class ZntInstrument : public PluginsRegistryHolder,
                      public Tamber::InternalPlugin,
                      public ZntPluginsContainer,
                      public picoevents::ScopedCallbacksHolder,
                      public InstrumentContext,
                      public OscTuningContext,
                      public ModulatorRacksProvider,
                      public Tamber::EngineMemoryBound
{
public:
    // The instrument's parameters.
    enum Parameter
    {
        LevelParameter = 0,     // output level: gain = value × "instrumentOutputGain"
        PanParameter = 1,       // balance of the output
        TransposeParameter = 2, // global transpose, −12 … +12 semitones
        WetParameter = 6,       // share of the processed signal (an effect product only)
        NumParameters = 7       // 3, 4 and 5 are unused
    };

    // The rack of layers. Its broadcasts reach each layer's own start, stop, suspend
    // and resume; createPlugin ignores the key and makes a started layer.
    class LayerStack : public Tamber::InternalPluginRack<ZntLayer>
    {
    public:
        explicit LayerStack(ZntInstrument& owner);

        /** A new started layer bound to the instrument (not in the stack); the key is not looked at. */
        ZntLayer* createPlugin(const std::string& id, const std::string& name) override;
        /** The instrument names the entries a state held that the stack left out. */
        void entryLeftOut(const std::string& what) override;
        void entryTaken(ZntLayer* layer, const picojson::value& state) override;

    private:
        ZntInstrument& instrument;
    };

    /** Modulation links preallocated when the description does not say. */
    static constexpr std::int64_t defaultLinkPoolSize = 512;

    /**
     * The most memory the modules of one state may take. The bound holds on every road
     * that grows them: a full document, the settings of a parameter document, a
     * module's settings or program state set by a script or a panel preset (counted as
     * the instrument's modules would stand with the change, and refused whole with the
     * "too large" alert when they would pass it), and a prepare at another rate or block
     * size (counted before anything is resized; the face refuses it, plays silence while
     * a refused rate is asked for and says so once: see EngineMemoryBound).
     */
    static constexpr double maxStateModuleBytes = 256.0 * 1024.0 * 1024.0;
    /**
     * The host rate a document or a change is measured at, times the product's
     * oversampling (or the rate the host asks for, when higher): the modules' buffers
     * grow with the rate, and a host may raise it after the state was taken.
     */
    static constexpr double highestMeasuredHostRate = 192000.0;

    /**
     * An instrument on the instance's hub, reading project (may be null: defaults),
     * registered under name in its own registry, whose name maker appends "_" to a
     * taken uid.
     */
    ZntInstrument(PluginEvents* hub, ProjectContext* project, const std::string& name);
    ~ZntInstrument() override;

    /** A fresh uid from the local time, unique within the process (UI thread). */
    static std::string makeUniqueName() { return Tamber::makeUniqueName(); }

    // Framework operations ------------------------------------------------------------

    /** Clears every module and layer, then the base's hook. */
    void beforeDestroy() override;
    /** Reads the description's flags and layer policies, starts every layer and module, sizes the buffers. */
    void start() override;
    /** Stops every module and layer. */
    void stop() override;
    /** All notes off, every layer and module suspended, the render buffers cleared. */
    void suspend() override;
    void resume() override;
    /**
     * Every module of the racks (layers, effects, modulators, MIDI players, utilities)
     * clears its voices, and the render buffers and the output's residual tail go: the next
     * block starts from silence. The control ticks start over and the output's glides stand
     * on their targets, as in a fresh instrument. Skipped while the UI thread has paused
     * processing (it is rebuilding what the voices play). Audio thread, or with no block running.
     */
    void clearAudioState() noexcept override;
    /** A new rate reaches every registered module; the stored rate passes nothing on. */
    void setSampleRate(float rate) override;
    void setBlockSize(int frames) override;
    /** The project's control block length; 128 without a project. */
    int getControlBlockSize() override;
    float getInverseControlBlockSize() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    /** "@ZntInstrument". */
    std::string getPath() override;
    /** ".ZntInstrument". */
    std::string getPluginName() override;
    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** Level, pan, transpose and wet take effect (audio thread, at the control tick). */
    void parameterChanged(int index, float value) override;

    // Audio road (audio thread) --------------------------------------------------------------

    /**
     * One host block, added onto the outputs (which the VST face has zeroed): the
     * mute after a preset change, the block cut at MIDI events and control ticks,
     * the layers and racks, the output stage. Skipped while processing is paused.
     */
    void processAccumulating(Tamber::IMidiEventsSource* events, float** inputs, float** outputs,
                             int frames) noexcept override;
    /** The same as processAccumulating: the outputs arrive zeroed. */
    void processReplacing(Tamber::IMidiEventsSource* events, float** inputs, float** outputs,
                          int frames) noexcept override;
    /** Renders nothing: the instrument renders through processAccumulating. */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** One sub-block: MIDI players, their scheduled events, the core, the output stage. */
    void renderAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Smoothers settle, parameters apply, modules and layers tick, host notifications go out. */
    void controlBlockTick() override;
    /** A MIDI message of the block: filtered by role, through the MIDI players, then dispatched. */
    void processMidiMessage(const std::uint8_t* message) override { processMidiEvent(message); }
    /** The message entry of the road (three bytes). */
    void processMidiEvent(const std::uint8_t* message) noexcept;
    /** Delivers a message to the keyboard state, the layers and the modules that take MIDI. */
    void dispatchMidiEvent(const std::uint8_t* message);
    void transportStarted() override;
    void transportStopped() override;
    /** Primary: no layer needed its tick last time. Not primary: the close fade has run out. */
    bool isIdle() const noexcept;

    // MIDI face: the keyboard count of the instrument ------------------------------------------

    void noteOn(int channel, int note, int velocity) override { keyPressed(channel, note, velocity); }
    void noteOff(int channel, int note, int velocity) override { keyReleased(channel, note, velocity); }
    void allNotesOff(int channel) override { allKeysReleased(channel); }
    /** One more key held and pressed. */
    void keyPressed(int channel, int note, int velocity) noexcept;
    /** One key fewer held. */
    void keyReleased(int channel, int note, int velocity) noexcept;
    /** No key held. */
    void allKeysReleased(int channel) noexcept;

    // Container face ------------------------------------------------------------------

    /** The instrument holds no oscillators: null. */
    ZntPlugin* addOscillator(const std::string& id, const std::string& name) override;
    /** A new instrument-level effect (replacing one of the same uid), run once for the whole instrument. */
    ZntPlugin* addEffect(const std::string& id, const std::string& name) override;
    ZntPlugin* addModulator(const std::string& id, const std::string& name) override;
    ZntPlugin* addMidiPlayer(const std::string& id, const std::string& name) override;
    ZntPlugin* addUtility(const std::string& id, const std::string& name) override;
    /** The registered module of that uid, when its identifier is id (any identifier when id is empty). */
    ZntPlugin* findModule(const std::string& id, const std::string& name) override;
    Tamber::InternalPlugin* getContainerOwner() override { return this; }

    // Services of the modules (InstrumentContext) -------------------------------------------

    /** The instance's engine hub. */
    ModuleEvents* getModuleEvents() const noexcept override { return pluginEvents; }
    Tamber::InternalPluginRegistry* getModuleRegistry() const noexcept override { return getRegistry(); }
    /** The loaded project; null when there is none. */
    ProjectContext* getProject() const noexcept override { return project; }
    /** A module bound to the instrument: an effects bus (flag 0x80) joins the bus list. */
    void registerModule(ZntPlugin* module) override;
    /** A module going: the project forgets it and it leaves the bus list. */
    void unregisterModule(ZntPlugin* module) override;
    /** Raises instrumentUpdated with the instrument on the UI thread (at once there unless forced). */
    void notifyChangedAsync(bool force) override;
    /** A copy of a layer or an instrument-level module with the source's state and new uids; null otherwise. */
    ZntPlugin* duplicateModule(ZntPlugin* module) override;
    /** Raises the copy counter and answers the new value (the prefix of copied uids). */
    std::uint64_t nextCopyCount() noexcept override { return ++copyCounter; }
    /** True while the instrument applies a state or preset. */
    bool isSettingState() const noexcept override { return settingState; }

    /**
     * Makes the audio thread skip blocks until the matching resumeProcessing; returns
     * once no block is running. Any thread but the audio thread. Pauses nest.
     */
    void suspendProcessing() noexcept override
    {
        pauseCount.fetch_add(1);
        while (inUseCount.load() != 0)
            Platform::cpuPause();
    }

    /** Undoes one suspendProcessing. */
    void resumeProcessing() noexcept override
    {
        while (inUseCount.load() != 0)
            Platform::cpuPause();
        pauseCount.fetch_sub(1);
    }

    /** Audio thread, before a block: true when it may run. Always pair with leaveProcessingBlock. */
    bool enterProcessingBlock() noexcept
    {
        inUseCount.fetch_add(1);
        return pauseCount.load() <= 0;
    }

    /** Audio thread, after the block (run or skipped). */
    void leaveProcessingBlock() noexcept { inUseCount.fetch_sub(1); }

    /** True while blocks are skipped. */
    bool isProcessingSuspended() const noexcept { return pauseCount.load() > 0; }

    /** The pool that modulator voices take their links from. */
    Tamber::ModulationLinkPool& getLinkPool() noexcept override { return linkPool; }
    /** A modulator adds the links of a state it loads. */
    void addModulationLinkCount(std::uint64_t count) noexcept override { modulationLinkCount += count; }

    /** Two output and two scratch channels of control-block length that layer voices render into. */
    Tamber::IBlockSizeBuffers& getRenderBuffers() noexcept override { return renderBuffers; }
    /** The output buffers of the block being processed; null outside a block. */
    float** getCurrentOutputBuffers() const noexcept override { return outputBuffers; }
    /** The instance's tuning scale, which module voices play in. */
    Tamber::TuningScale& getTuningScale() noexcept override { return tuningScale; }
    std::int32_t getPitchBendRange(bool up) const noexcept override { return up ? bendUp : bendDown; }

    /** The transpose parameter in whole semitones. */
    int getGlobalTranspose() noexcept override { return static_cast<int>(transpose); }
    float getMasterFineTune() noexcept override { return masterFineTune; }
    /** The instrument's modulators, whose single voices link into every note. */
    ModulatorsStack* getGlobalModulatorRack() override { return &modulators; }

    // State, presets and configuration (UI thread) -------------------------------------------

    /**
     * The state document (nothing while no state was ever applied): the full form,
     * or the parameter form when the project saves presets as parameters. On the UI
     * thread the waiting UI calls and queued events run first; another thread reads
     * the racks under their reader counts and runs nothing.
     */
    void getState(picojson::value& out) override;
    /** The state text; "{}" while no state was ever applied (the host then keeps a placeholder). */
    std::string getStateString(bool compress) override;
    /** Applies a full, parameter or reference document; false when it is refused. */
    bool setState(picojson::value& in) override;
    /**
     * True for a document of the instrument's own kinds (one naming the instrument's path,
     * or a preset reference), whether or not this build can apply it; false for any other value.
     */
    static bool isOwnDocument(const picojson::value& state);
    using Tamber::InternalPlugin::setState;
    /** Applies a state text as the base does; what the last state left out starts afresh. */
    bool setStateWithCallback(const std::string& text, const std::function<void(picojson::value&)>& callback) override;
    /**
     * What the last state applied left out, as its alert named it (the modules this build
     * does not have, the members of a kind it cannot take); empty when it took all it
     * read, or was refused. A host asks for it rather than reading the alert (UI thread).
     */
    const std::string& getLeftOut() const noexcept { return leftOut; }
    /** Fills out with the full form, or with asParameters the parameter form. */
    void writeSettings(picojson::value& out, bool asParameters);
    /**
     * Applies a full document (processing paused by the caller); false, changing
     * nothing, for a document it refuses (acceptsFullDocument).
     */
    bool loadPreset(const picojson::value& state, PluginEvents* hub);
    /**
     * True when a full document can be applied whole: its template version is one this
     * product takes (else the "not compatible" alert), it carries its uid as a text, and
     * its modules would take at most maxStateModuleBytes (else the "too large" alert).
     */
    bool acceptsFullDocument(const picojson::value& state);
    /**
     * The modules and layers a full document would build and the bytes they would take
     * at the rate they are measured at, read from the document alone.
     */
    StateFootprint measureFullDocument(const picojson::value& state);
    /**
     * True when a parameter document's "extraSettings" leave the modules within
     * maxStateModuleBytes (else the "too large" alert), counted on the modules as they
     * stand with those settings in place of theirs.
     */
    bool acceptsParameterDocument(const picojson::value& state);
    /**
     * True when module may take state (its settings alone with settingsOnly) with the
     * instrument's modules within maxStateModuleBytes; else the "too large" alert.
     */
    bool admitsModuleState(ZntPlugin& module, const picojson::value& state, bool settingsOnly) override;
    /** The modules as they stand, counted at rate with blockBytes more, against maxStateModuleBytes. */
    std::string refusePrepare(double rate, double blockBytes, const std::string& condition) override;
    /** True when the description lists version among "compatibleTemplateVersions" (or has no such list). */
    virtual bool isTemplateVersionCompatible(const std::string& version);
    /** Applies a parameter document (processing paused by the caller). */
    void loadParameterPreset(const picojson::value& state);
    /** Loads "presets/" + name of expansion, or the quick slot name of the configuration. */
    bool loadNamedPreset(const std::string& name, ZntExpansion* expansion, bool quickSlot);
    /** Loads the preset a reference names ("<ABCD>/Lead.zntp"). */
    bool loadPresetByPath(const std::string& path);
    /** Loads the description's initial preset (or the first preset) of the first expansion. */
    void loadInitialTemplate();
    /** Writes the state as "presets/" + the cleaned program name + ".zntp" of the user expansion. */
    void saveUserPreset();
    /**
     * Writes the parameter form as "presets/" + the cleaned program name + "-params.zntp"
     * of the user expansion (the first expansion when the user has none).
     */
    void saveParamsState();
    /** Every module and layer stops its voices at once. */
    void stopAllVoices(bool deferred);
    /** Every module refreshes its cached preset parameters, pass 0 then pass 1. */
    void cacheAllPresetParameters();
    /** A modulator restores count links (the link pool grows after the load). */
    void addLinkCount(std::uint64_t count) noexcept { addModulationLinkCount(count); }
    /** Scripts in module states run unless the state being applied came from outside the product. */
    bool runsStateScripts() const noexcept override;
    /** A module key of the state being applied that no factory makes; named once the state is applied. */
    void reportUnknownModule(const std::string& key) override;
    /** A member of the state being applied that it could not take; named with the unknown modules. */
    void reportUnusableMember(const std::string& what) override;
    /**
     * A state text over the parser's limits, or with more than white space after its value, is refused with an alert
     * that says so; other parse errors say nothing.
     */
    void onParseError(const std::string& message) override;

    /** Reads the bend, fine-tune and tuning settings of the configuration (once, at engine load). */
    void loadTuningScale();
    void setBendUp(std::int32_t semitones);
    void setBendDown(std::int32_t semitones);
    void setBendSteps(std::int32_t steps);
    void setBendLocked(bool locked);
    void setMasterFineTune(float semitones);
    void setTuningLocked(bool locked);
    /** Loads a scale file (empty: equal temperament); false, changing nothing, when it cannot be read. */
    bool setTuningScale(const std::string& path);
    void setTuningBaseNote(std::int32_t note);
    void setTuningBaseFrequency(float hertz);
    std::int32_t getBendUp() const noexcept { return bendUp; }
    std::int32_t getBendDown() const noexcept { return bendDown; }
    std::int32_t getBendSteps() const noexcept { return bendSteps; }
    float getBendStepReciprocal() const noexcept { return bendStepReciprocal; }
    bool isBendLocked() const noexcept { return bendLocked; }
    bool isTuningLocked() const noexcept { return tuningLocked; }

    /** The engine whose host parameters and notifications the instrument uses; null without one. */
    void setEngine(InstrumentEngine* owner) noexcept { engine = owner; }
    bool hasState() const noexcept { return stateApplied.load(); }
    const std::vector<std::string>& getTags() const noexcept { return tags; }
    void setTags(std::vector<std::string> values) { tags = std::move(values); }
    const std::string& getComments() const noexcept { return comments; }
    void setComments(const std::string& text) { comments = text; }
    const std::string& getInstrumentStash() const noexcept { return stash; }
    void setInstrumentStash(const std::string& text) { stash = text; }
    const std::string& getTemplateVersion() const noexcept { return templateVersion; }
    const std::string& getInternalPresetPath() const noexcept { return internalPresetPath; }
    const std::string& getCurrentPresetFileName() const noexcept { return currentPresetFileName; }
    ZntExpansion* getCurrentPresetExpansion() const noexcept override { return currentPresetExpansion; }
    const std::string& getCurrentPresetSourceProject() const noexcept { return currentPresetSourceProject; }
    bool isLoadingInitialTemplate() const noexcept { return loadingInitialTemplate; }
    std::uint64_t getStateLoadCounter() const noexcept { return stateLoadCounter.load(); }

    // Scripts ---------------------------------------------------------------------------------

    /**
     * The instrument's script class: parameters, modules and layers by uid, adding
     * and removing them, tags, stash, tuning and bend. False when the context cannot
     * take it. UI thread, once per script context.
     */
    static bool registerScriptClass(duk_context* ctx);

    // Layers, solo and zones ---------------------------------------------------------------

    /** A new started layer with a fresh unique uid (or the one given), appended to the stack. */
    ZntLayer* addLayer(const std::string& uid = {});
    /**
     * A layer's solo is about to change (called by the layer, on the thread that
     * sets it). Exclusive solo: the previous solo layer is switched off once no walk
     * can still hold it. Counted solo: the soloed count follows the stack.
     */
    void setLayerSolo(ZntLayer* layer, bool on, float value);
    /** A voice of layer started: every other layer of its exclusive zone fades its voices out (audio thread). */
    void chokeExclusiveZone(ZntLayer* layer);
    /** The exclusive solo layer; null when there is none. Read it under a SoloLayerReader. */
    ZntLayer* getSoloLayer() const noexcept { return soloLayer.load(); }
    std::int32_t getSoloedCount() const noexcept { return soloedCount.load(std::memory_order_acquire); }

    // A use of the solo layer for the length of a scope (any thread).
    class SoloLayerReader
    {
    public:
        explicit SoloLayerReader(const ZntInstrument& owner) noexcept : instrument(owner)
        {
            instrument.soloLayerReaders.fetch_add(1);
            layer = instrument.soloLayer.load();
        }
        ~SoloLayerReader() { instrument.soloLayerReaders.fetch_sub(1); }
        SoloLayerReader(const SoloLayerReader&) = delete;
        SoloLayerReader& operator=(const SoloLayerReader&) = delete;

        ZntLayer* get() const noexcept { return layer; }

    private:
        const ZntInstrument& instrument;
        ZntLayer* layer;
    };

    // Editing ------------------------------------------------------------------------------

    /** Destroys every module and layer; with notify, the listeners refresh afterwards. */
    void clear(bool notify);
    /** Takes the module of that uid out of the layer stack or an instrument rack (it is being destroyed). */
    void removeModule(const std::string& uid);
    /** Reads the five layer policies of the description. */
    void readLayerPolicies();
    /**
     * Primary: the instrument answers the hub's requests (module removal, links,
     * re-sorting) and plays new notes. Not primary: the subscriptions go and the
     * output fades to silence over a second.
     */
    void makePrimary(bool primary);
    bool isPrimary() const noexcept { return primary; }
    /** Frames of the fade that silences an instrument no longer primary, and its per-frame step. */
    std::int32_t getCloseFadeLength() const noexcept { return closeFadeLength; }
    float getCloseFadeStep() const noexcept { return closeFadeStep; }

    // The instrument's own ---------------------------------------------------------------------

    /** The instance's engine hub, with the instrument's own events. */
    PluginEvents* getPluginEvents() const noexcept { return pluginEvents; }
    LayerStack& getLayers() noexcept { return layers; }
    EffectsStack& getEffects() noexcept { return effects; }
    ModulatorsStack& getModulators() noexcept { return modulators; }
    ZntMidiPlayersStack& getMidiPlayers() noexcept { return midiPlayers; }
    ZntUtilitiesStack& getUtilities() noexcept { return utilities; }
    std::uint64_t getCopyCount() const noexcept { return copyCounter; }
    /** Links created since the last load. */
    std::uint64_t getModulationLinkCount() const noexcept { return modulationLinkCount; }
    void setCurrentOutputBuffers(float** buffers) noexcept { outputBuffers = buffers; }
    void setSettingState(bool state) noexcept { settingState = state; }
    bool isSynth() const noexcept { return synth; }
    bool isExclusiveLayerSolo() const noexcept { return exclusiveLayerSolo; }
    float getLevelGain() const noexcept { return levelGain; }
    float getLeftPanGain() const noexcept { return leftPanGain; }
    float getRightPanGain() const noexcept { return rightPanGain; }
    float getTranspose() const noexcept { return transpose; }
    std::int32_t getHeldKeyCount() const noexcept override { return heldKeyCount; }
    std::int32_t getPressCount() const noexcept { return pressCount; }

    const GainSmoother& getDryWet() const noexcept { return dryWet; }

    /** Calls f (ZntPlugin*) for every listed bus, under the list's reader count (any thread). */
    template <class F>
    void forEachBus(F&& f)
    {
        BusListWalk walk(*this);
        for (ZntPlugin* bus : *walk.list)
            f(bus);
    }

    /** Number of listed buses. */
    std::size_t getNumBuses()
    {
        BusListWalk walk(*this);
        return walk.list->size();
    }

private:
    using BusList = std::vector<ZntPlugin*>;

    // Names, in one alert, the module keys the state just applied held and no factory
    // makes, and the members of a kind it could not take.
    void announceLeftOut();
    // Reports each member of a full document the loader reads that is of another kind than it takes.
    void reportUnusableDocumentMembers(const picojson::value& state);
    // Applies the rate and block size the host asks for, when the face refused them and the modules fit there now.
    void retryHostSampleRate();
    // The rate documents and changes are measured at (highestMeasuredHostRate).
    double measuringRate() const;
    // The voices a module playing per voice holds.
    int voicePoolSize() const;
    // The instrument's modules as a full document's module lists, their settings as they hold them.
    picojson::value heldModules();
    // What modules written by heldModules (a change perhaps put in) take at rate.
    StateFootprint measureHeldModules(const picojson::value& modules, double rate) const;
    // The "too large" alert's first sentence, with condition after "version" ("at 768000 Hz").
    static std::string tooLargeReason(const StateFootprint& footprint, const std::string& condition);
    // True when the loader (or the engine shell) reads the member key of a full document.
    static bool readsDocumentMember(const std::string& key);
    // Once a full document is taken, its modules made and linked: reports what of it the
    // instrument did not take, the document beside what the instrument writes of itself
    // (a member it has no use for, and in its module lists what each module did not take).
    void reportWhatItCouldNotTake(const picojson::value& document);

    // A reader of the bus list for the length of a scope.
    struct BusListWalk
    {
        explicit BusListWalk(ZntInstrument& owner) noexcept : instrument(owner)
        {
            instrument.busListReaders.fetch_add(1);
            list = instrument.busList.load();
        }
        ~BusListWalk() { instrument.busListReaders.fetch_sub(1); }
        BusListWalk(const BusListWalk&) = delete;
        BusListWalk& operator=(const BusListWalk&) = delete;

        ZntInstrument& instrument;
        const BusList* list;
    };

    // Edits the bus list in place while a state is applied (the audio thread is held
    // off), otherwise on a copy published in place of the old list.
    template <class Edit>
    void editBusList(Edit&& edit);

    // Places a module a rack made at the instrument level and rebuilds its voices;
    // with announce the module tells the hub (links to it reconnect).
    void placeModule(ZntPlugin* module, bool announce);
    template <class Rack>
    ZntPlugin* addToRack(Rack& rack, const std::string& id, const std::string& name, bool announce);
    // Publishes layer as the solo layer once no walk can hold the previous one; answers the previous.
    ZntLayer* exchangeSoloLayer(ZntLayer* layer) noexcept;
    // The handlers of the hub's requests, subscribed while the instrument is primary.
    void subscribeAsPrimary();
    // Stores the program name and the state under a quick slot of the configuration (in memory).
    void saveQuickSlot(const std::string& slot);
    void removeAndDestroyModule(const std::string& uid);
    void armCloseFade();
    // The loaded project behind the project context; null in tools and tests without one.
    ZntProject* getZntProject() const noexcept;
    // The instance's "config.json"; null without one.
    Tamber::Configuration* getConfiguration() const;
    // The audio road's parts.
    void renderCore(float** inputs, float** outputs, int offset, int frames);
    bool renderLayer(ZntLayer* layer, float** inputs, float** outputs, int offset, int frames, bool soloCountApplies);
    void renderOutputStage(float** inputs, float** outputs, int offset, int frames) noexcept;
    void applyStateChangeMute() noexcept;
    // Transport start or stop to every module that asks for it.
    void tellTransport(bool started);
    void tickLayer(ZntLayer* layer, bool isSoloLayer, bool& noneTicked, bool& activeTicked);
    // UI-thread work a state transfer runs first: waiting UI calls, queued events.
    void runPendingUiWork(bool uiCalls, bool queuedEvents);
    // Level, pan, transpose and wet from the parameter values, the smoothers snapped onto them.
    void startOutputStageAtItsValues();
    void snapSmoothers() noexcept;
    bool readRacks(const picojson::value& state);
    // The parameter display refresh, started on the UI thread.
    void requestDisplayRefresh();

    PluginEvents* pluginEvents;
    ProjectContext* project;
    std::atomic<BusList*> busList;
    std::atomic<std::uint64_t> busListReaders{0};
    std::atomic<std::uint64_t> inUseCount{0};
    std::atomic<std::int32_t> pauseCount{0};
    std::uint64_t copyCounter = 0;
    float** outputBuffers = nullptr;
    LayerStack layers;
    EffectsStack effects;
    ModulatorsStack modulators;
    ZntMidiPlayersStack midiPlayers;
    ZntUtilitiesStack utilities;
    Tamber::IBlockSizeBuffers layerMixBuffer{2, 0};
    Tamber::IBlockSizeBuffers renderBuffers{4, 0};
    std::atomic<ZntLayer*> soloLayer{nullptr};
    mutable std::atomic<std::uint64_t> soloLayerReaders{0};
    std::atomic<std::int32_t> soloedCount{0};
    bool exclusiveLayerSolo = true;
    bool dontProcessModsOnBypassedLayers = false;
    bool dontProcessModsOnIdleLayers = false;
    bool dontRenderBypassedLayers = true;
    bool dontRenderIdleLayers = true;
    bool synth = true;
    bool dryWetIsMixLevel = false;
    bool copyInputsToOutputsBeforeProcessing = false;
    float sampleRate = 0.0f;
    float levelGain = 1.0f;
    float leftPanGain = 1.0f;
    float rightPanGain = 1.0f;
    float transpose = 0.0f;
    float masterFineTune = 0.0f;
    GainSmoother leftGain;
    GainSmoother rightGain;
    GainSmoother dryWet{0.0f, 1.0f, 1.0f, 1e-6f, true};
    // The fade of an instrument that is no longer primary.
    float closeFadeTarget = 1.0f;
    float closeFadeStep = 0.0f;
    float closeFadeValue = 1.0f;
    std::int32_t closeFadeFramesLeft = 0;
    std::int32_t closeFadeLength = 64;
    float closeFadeReciprocal = 1.0f / 64.0f;
    bool primary = false;
    std::int32_t heldKeyCount = 0;
    std::int32_t pressCount = 0;
    Tamber::TuningScale tuningScale;
    std::uint64_t modulationLinkCount = 0;
    Tamber::ModulationLinkPool linkPool;
    bool settingState = false;

    // The mute after a state change, and the tail of the last output it fades.
    std::atomic<std::uint64_t> stateLoadCounter{0};
    std::uint64_t lastSeenStateLoadCounter = 0;
    std::int64_t muteSamplesLeft = 0;
    float residualLeft = 0.0f;
    float residualRight = 0.0f;
    float lastOutputLeft = 0.0f;
    float lastOutputRight = 0.0f;
    std::atomic<bool> tickDue{false};
    bool noLayerTicked = false;
    bool activeLayerTicked = false;

    InstrumentEngine* engine = nullptr;
    InstrumentParameterResolver resolver{*this};
    // Read by the host's parameter writes on any thread.
    std::atomic<bool> stateApplied{false};
    // True while a state of the product's own archive is applied (its scripts may run).
    bool stateFromProduct = false;
    // The module keys of the state being applied that no factory makes, in the order met,
    // and what else it left out; each once (the sets find it in a long list at once).
    std::vector<std::string> unknownModules;
    std::vector<std::string> unusableMembers;
    std::unordered_set<std::string> unknownModulesNamed;
    std::unordered_set<std::string> unusableMembersNamed;
    // The last alert of what a state left out (getLeftOut).
    std::string leftOut;
    bool loadingInitialTemplate = false;
    std::string currentPresetFileName;
    ZntExpansion* currentPresetExpansion = nullptr;
    std::string currentPresetSourceProject;
    std::string templateVersion;
    std::string internalPresetPath;
    std::vector<std::string> tags;
    std::string comments;
    std::string stash;
    std::int32_t bendUp = 3;
    std::int32_t bendDown = 3;
    bool bendLocked = false;
    std::int32_t bendSteps = 64;
    float bendStepReciprocal = 1.0f / 64.0f;
    bool tuningLocked = false;
};

} // namespace Znt
