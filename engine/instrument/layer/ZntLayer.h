#pragma once

#include "engine/instrument/GainSmoother.h"
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/macro/ModulatorRacksProvider.h"
#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/oscillators/OscContexts.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "framework/modulation/ModulationTarget.h"
#include "framework/vu/VuMeterProvider.h"
#include "framework/vu/VuMeterProviderInterface.h"

#include <atomic>
#include <cstdint>
#include <string>

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

class LayerVoice;
class ZntInstrument;

// One sound-producing strand of the instrument, itself a module. It owns racks of
// the modules it plays (oscillators, effects at three processing levels, modulators
// per voice and global, MIDI players), a voice manager of layer voices (one per
// sounding note, polyphonic or mono), its settings, a hidden oscillator module
// whose "Pitch", "Tune" and "Pitch Shift" move every oscillator of the layer, and
// the modulation target of its own sixteen parameters. Two views list every effect
// and every modulator whatever their level; each module is destroyed once, by the
// level rack (or the oscillator or player rack) that holds it.
//
// Threads: adding, duplicating, removing and sorting modules, settings and state run
// on the UI thread; rendering, ticks and MIDI on the audio thread. Racks and the
// voice manager are published atomically and read under their reader counts.
// Polyphony and legato changes reach the voice manager as requests that the audio
// thread carries out at its next note or render.
class ZntLayer : public ZntPlugin,
                 public LayerContext,
                 public OscLayerContext,
                 public ModulatorRacksProvider,
                 public Tamber::VuMeterProviderInterface
{
public:
    class LayerSettings;
    class LayerGlobalOscParameters;
    class ZntLayerModulationProcessor;
    class LayerVoiceManager;

    // The layer's own parameters; 0 and 1 are the module's.
    enum LayerParameter
    {
        Fadein = 2,              // fade-in time of new voices: value³ × 0.1 s
        Level = 3,               // output level of the layer
        Pan = 4,                 // balance of the layer's output (the only bipolar one)
        Solo = 5,                // above 0.5 the layer is soloed
        PolyphonyParameter = 6,  // the polyphony, when the settings say the parameters drive it
        TrueLegatoParameter = 7, // true legato above 0.5, likewise
        ExclusiveZone = 15,      // the exclusive zone, when the settings say so
        NumLayerParameters = 16
    };

    /** MIDI channels with a pitch-bend ramp of their own. */
    static constexpr int numBendChannels = 16;

    /** A layer of instrument under uid (empty: a fresh one); instance name "Layer". */
    ZntLayer(ZntInstrument* instrument, const std::string& uid);
    ~ZntLayer() override;

    /** The instrument the layer belongs to. */
    ZntInstrument* getOwnerInstrument() const noexcept { return owner; }

    // Module operations ---------------------------------------------------------------------

    /** Destroys the hidden oscillator module and every module, then the module's own hook. */
    void beforeDestroy() override;
    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    /** The layer's voices, then every module of the layer. */
    void resetAllVoices() noexcept override;
    void setSampleRate(float rate) override;
    /** "@ZntLayer". */
    std::string getPath() override;
    /** "ZntLayer". */
    std::string getPluginName() override;
    const ZntPluginInfo& getPluginInfo() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return NumLayerParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override;
    /** A change of "Solo" goes through the instrument's solo handling first. */
    void setParameter(int index, float value) override;
    /** Passes the code to every oscillator of the layer. */
    void notifyValue(unsigned value) override;
    /** Zone, legato and polyphony parameters when the settings use them, then the modulation processor. */
    void parameterChanged(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The module's rebuild, with the audio thread held off while the old voices hand their children back. */
    void recreateVoiceManager() override;
    /** Voices fade out, with their own steal fade when deferred; otherwise every module's voices stop now too. */
    void stopAllVoices(bool deferred) override;
    /** A voice for the note: repeated notes are stolen first when the settings ask. */
    void noteOn(int channel, int note, int velocity) override;
    /** The voices' all-notes-off, with the in-progress mark raised meanwhile. */
    void allNotesOff(int channel) override;
    /** A new bend target for the channel's ramp (the instrument's range and smoothing), then the MIDI modules. */
    void pitchBend(int channel, float value) override;
    /** Sustain and all-notes-off for the voices, then the modules that take MIDI. */
    void controlChange(int channel, int controller, int value) override;
    void polyAftertouch(int channel, int note, int pressure) override;
    void channelAftertouch(int channel, int pressure) override;
    /** A message of the layer's MIDI: through its players first. */
    void processMidiMessage(const std::uint8_t* message) override { processMidiEvent(message, true); }
    /** Renders the layer into the outputs (see renderBlock). */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Layer state: its racks, envelope, switch, hidden module and clone relation. */
    void writeState(picojson::value& out, bool omitSelf) override;
    /** Applies a layer state; with fullState false (a copy) every uid is renewed first. */
    bool readState(picojson::value& in, bool fullState) override;
    /** Adds a saved clone's relation, the racks of the older layout (beside "fxs" and "mods") and the older exclusive
     * zone. */
    void listStateMembers(StateMembers& members) override;
    /** Settings given apart from a state, applied as a state's are; the count of clones made stays. */
    void takeSettings(const picojson::value& given) override;
    /** The layer's cached values, then those of every module of the layer. */
    void cachePresetParameters(int pass) override;
    /** The hidden module ticks, the level ramps settle, bends move, the racks and the layer tick. */
    void controlBlockTick() override;
    float getGlobalCpuCost() override { return globalCpuCost; }
    float getCpuCostPerVoice() override { return voiceCpuCost; }
    /** "polyphony" × the per-voice cost plus the global cost. */
    float getTotalCpuCost() override;
    /** A copy of an oscillator, effect, modulator or MIDI player of the layer with new uids; null otherwise. */
    ZntPlugin* duplicateChildModule(ZntPlugin* module) override;
    /** The module's rebuild, then the hidden oscillator module's. */
    void rebuildVoices(bool notify, bool restart) override;
    /** Seals the layer's modules (voice modulators are unsealed); the hidden module is left alone. */
    void setSealed(bool state) override;
    /** The module's own bypass target for a negative index, the layer's modulation processor otherwise. */
    Tamber::ModulationTarget* getBypassModulationProcessor(int parameterIndex) override;
    /** Takes a module out of the layer's racks without destroying it; its voices leave the layer's voices. */
    void removeChildPlugin(ZntPlugin* module) override;
    /** True for a clone of another layer. */
    bool isInClonedLayer() override { return !clonedFrom.empty(); }

    // Container face -------------------------------------------------------------------------------

    ZntPlugin* addOscillator(const std::string& id, const std::string& name) override;
    ZntPlugin* addEffect(const std::string& id, const std::string& name) override;
    ZntPlugin* addModulator(const std::string& id, const std::string& name) override;
    ZntPlugin* addMidiPlayer(const std::string& id, const std::string& name) override;
    /** A layer holds no utilities: null. */
    ZntPlugin* addUtility(const std::string& id, const std::string& name) override;
    /** The module of the layer with that uid (any identifier when id is empty), the hidden one included. */
    ZntPlugin* findModule(const std::string& id, const std::string& name) override;

    // What modules read of their layer --------------------------------------------------------------

    ZntPlugin& getLayerModule() noexcept override { return *this; }
    /** LayerSettings "polyphony". */
    int getPolyphony() const noexcept override;
    void markParametersChanged() noexcept override { parametersChanged.store(true, std::memory_order_relaxed); }
    /** Stores the layer envelope and tells the hub's listeners. */
    void setLayerEnvelope(ZntModulator* envelope) override;
    ZntModulator* getLayerEnvelope() const noexcept override { return layerEnvelope.load(std::memory_order_acquire); }

    int getNumHeldNotes() override { return heldNotes; }
    std::int32_t getHeldKeyCount() const noexcept override { return heldNotes; }
    bool isPortamentoLegato() override;
    bool isPortamentoRestoringVoices() override;
    float getSharedGlideOffset() override { return lastMonoPitch; }
    void setSharedGlideOffset(float semitones) override { lastMonoPitch = semitones; }
    /** The smoothed pitch bend of a channel in semitones (0 outside 0..15). */
    float getChannelPitchBend(int channel) override;

    /** The rack of modulators that run one voice for the whole layer. */
    ModulatorsStack* getGlobalModulatorRack() override { return &globalModulators; }

    // Scripts ------------------------------------------------------------------------------------------

    /**
     * The layer's script class, linked below the module class: "polyphony",
     * "exclusiveZone", "layerEnvelope", "getModuleByName" and "enabled". False when
     * the context cannot take it. UI thread, once per script context.
     */
    static bool registerScriptClass(duk_context* ctx);
    /** The first module of the layer's racks whose instance name is name; null when none (hidden module excluded). */
    ZntPlugin* getModuleByName(const std::string& name);
    /** Stores the polyphony clamped to 1 .. the project's maximum and applies it (the script's "polyphony"). */
    void setPolyphonySetting(std::int32_t voices);

    // Layer operations ---------------------------------------------------------------------------------

    /** Destroys every module of the layer; with notify, asks the hub to remove each uid afterwards. */
    void removeAllPlugins(bool notify);
    /** Rebuilds the level racks of effects from the view of all effects; with updateCost the costs follow. */
    void reorderEffects(bool updateCost = false);
    /** Rebuilds the level racks of modulators likewise. */
    void reorderModulators(bool updateCost = false);
    /** 1 → pre-level, 0 → per voice, anything else → post-level. */
    EffectsStack& getEffectsRackForLevel(std::uint8_t level) noexcept;
    /** A new hidden oscillator module, started when the layer is, with state applied when it is an object. */
    LayerGlobalOscParameters* createGlobalOscParameters(const picojson::value& state);
    /** Sums the global and per-voice costs of the layer's modules and stores them. */
    void updateCpuCost();
    /** setPolyphony("polyphony"). */
    void updatePolyphony();
    /**
     * The voice limit (1: mono). Switching to mono fades the chord out; the hub's
     * polyphony event tells the listeners. Carried out on the audio thread.
     */
    void setPolyphony(int voices);
    /** Stores "monoBehavior" and "trueLegato" and passes them to the voice manager. */
    void setMonoAndLegato(bool mono, bool legato);
    bool isMono() const noexcept;
    bool isTrueLegato() const noexcept;
    int getExclusiveZone() const noexcept;
    void setExclusiveZone(unsigned zone) noexcept;
    std::int64_t getMaxExclusiveZones() const noexcept;
    bool usesParameterForExclusiveZone() const noexcept;
    bool dontMixIntoOutput() const noexcept;
    bool portamentoRestoredVoices() const noexcept;
    bool portamentoIsLegato() const noexcept;
    /** Stored "Solo" above 0.5. */
    bool isSolo();
    /** Switches "Solo" through the instrument's solo handling. */
    void setSolo(bool on);
    /** Every active voice not fading out yet starts its steal fade (an exclusive zone chokes it). */
    void fadeOutAllVoices();
    using ZntPlugin::fadeOutAllVoices;
    /** Every voice stops at once and the mono state is cleared. */
    void stopAllVoicesNow();
    /** The modulated "Level". */
    float getLevel() const noexcept;
    /** Pan gains of the modulated "Pan". */
    void getPanGains(float& left, float& right) const noexcept;
    /** The layer's output meter, which meter displays bound to the layer's name show. */
    Tamber::VuMeterProvider* getVuMeterProvider() noexcept override { return &vuMeter; }
    /** True for a clone. */
    bool isLayerActive() const noexcept { return !clonedFrom.empty(); }
    /** The settings reach the meter, the parameters that mirror them, the voice manager and the hidden module. */
    void applySettings();
    /** True while an all-notes-off runs (its voices ask). */
    bool isAllNotesOffInProgress() const noexcept { return allNotesOffInProgress; }

    // Processing (audio thread) --------------------------------------------------------------------

    /**
     * One block into outputs from offset on: the drone note, the MIDI players and
     * their scheduled events, then sections of global modulators, voices, the fast
     * stealing tail, effects, level and pan. True while the layer is active.
     */
    bool renderBlock(float** inputs, float** outputs, int offset, int frames);
    /** The tick of a layer the instrument leaves out: the hidden module and the modulation target only. */
    void idleControlTick();
    /** A MIDI message (three bytes), through the MIDI players unless withPlayers is false. */
    void processMidiEvent(const std::uint8_t* message, bool withPlayers);
    /** "alwaysPlaying". */
    bool isAlwaysPlaying() const noexcept;
    /** The layer took MIDI or sounded; an inactive layer's meter drops to zero. */
    void setActive(bool on) noexcept;
    bool isActive() const noexcept { return active.load(std::memory_order_relaxed); }
    /** No sounding voices and not "alwaysPlaying". */
    bool isIdle() const noexcept { return !isActive() && !isAlwaysPlaying(); }
    /** True while the voice manager has active voices. */
    bool hasSoundingVoices() const noexcept;
    /** The level ramps take a fresh coefficient and jump to their targets. */
    void resetLevelGains() noexcept;
    const GainSmoother& getLeftLevel() const noexcept { return leftLevel; }
    const GainSmoother& getRightLevel() const noexcept { return rightLevel; }
    std::int32_t getNoteOnCount() const noexcept { return noteOnCount; }

    // Accessors -----------------------------------------------------------------------------------------

    LayerSettings& getLayerSettings() const noexcept;
    OscsStack& getOscillators() noexcept { return oscillators; }
    EffectsStack& getAllEffects() noexcept { return allEffects; }
    ModulatorsStack& getAllModulators() noexcept { return allModulators; }
    EffectsStack& getPreLevelEffects() noexcept { return preLevelEffects; }
    EffectsStack& getPostLevelEffects() noexcept { return postLevelEffects; }
    EffectsStack& getVoiceEffects() noexcept { return voiceEffects; }
    ModulatorsStack& getVoiceModulators() noexcept { return voiceModulators; }
    ModulatorsStack& getGlobalModulators() noexcept { return globalModulators; }
    ZntMidiPlayersStack& getMidiPlayers() noexcept { return midiPlayers; }
    LayerGlobalOscParameters* getGlobalOscParameters() const noexcept
    {
        return globalOscParameters.load(std::memory_order_acquire);
    }
    ZntLayerModulationProcessor& getModulationProcessor() noexcept;
    bool haveParametersChanged() const noexcept { return parametersChanged.load(std::memory_order_relaxed); }
    void clearParametersChanged() noexcept { parametersChanged.store(false, std::memory_order_relaxed); }
    const std::string& getClonedFrom() const noexcept { return clonedFrom; }
    std::int64_t getCloneIndex() const noexcept { return cloneIndex; }
    void setClonedFrom(const std::string& uid, std::int64_t index)
    {
        clonedFrom = uid;
        cloneIndex = index;
    }
    bool isOff() const noexcept { return off.load(std::memory_order_relaxed); }
    void setOff(bool state) noexcept { off.store(state, std::memory_order_relaxed); }

    /** The step of the release residual the last fast-stolen voice left (audio thread). */
    void addReleaseResidual(float left, float right, float step) noexcept;

    // The last sample of voices cut by fast stealing, fading out with gain³.
    struct ReleaseResidual
    {
        float left = 0.0f;
        float right = 0.0f;
        float gain = 0.0f;
        float step = 0.0f;
    };
    const ReleaseResidual& getReleaseResidual() const noexcept { return releaseResidual; }

    // The smoothed pitch bend of one MIDI channel, in semitones, moved once per control tick:
    // the oscillators' tick ramp.
    using BendRamp = ZntOsc::Ramp;
    const BendRamp& getBendRamp(int channel) const noexcept { return bends[channel & 15]; }

private:
    // A layer voice of the current manager runs f(LayerVoice&), under the reader count.
    template <class F>
    void forEachLayerVoice(F&& f);

    // Binds a module a rack made to the layer at level and rebuilds its voices.
    void placeModule(ZntPlugin* module, std::uint8_t level, bool notify);
    // Every layer voice lets go of the module's voices (the audio thread is held off).
    void releaseModuleVoices(ZntPlugin* module);
    // A copy of module made from state: new uids, unsealed, costs updated.
    void copyStateInto(ZntPlugin* source, ZntPlugin* copy);
    // Rebuilds the voice manager when a rack outgrew the room its voices reserved.
    void ensureVoiceRoom();
    void destroyGlobalOscParameters(std::vector<std::string>* removedUids);
    // One section of a block; true when it sounded.
    bool renderSection(float** inputs, float** outputs, int position, int frames);
    void applyLevelAndPan(float** outputs, int position, int frames) noexcept;
    void updateLevelTargets() noexcept;
    // The oscillators of the layer voices on the channels (bit per channel) whose bend moved recompute their pitch.
    void tellVoicesBendMoved(std::uint32_t channels) noexcept;
    // The message reaches the modules of racks that take MIDI.
    template <class F>
    void toMidiModules(F&& f);
    // The body of readState, on the state (or its copy with new uids).
    bool readLayerState(picojson::value& state, bool keepUids);

    ZntInstrument* owner;
    OscsStack oscillators;
    EffectsStack allEffects;
    ModulatorsStack allModulators;
    EffectsStack preLevelEffects;
    EffectsStack postLevelEffects;
    EffectsStack voiceEffects;
    ModulatorsStack voiceModulators;
    ModulatorsStack globalModulators;
    ZntMidiPlayersStack midiPlayers;
    std::atomic<ZntModulator*> layerEnvelope{nullptr};
    std::unique_ptr<ZntLayerModulationProcessor> modulationProcessor;
    std::atomic<LayerGlobalOscParameters*> globalOscParameters{nullptr};
    std::int32_t heldNotes = 0;
    std::int32_t noteOnCount = 0;
    std::atomic<bool> active{false};
    bool allNotesOffInProgress = false;
    std::atomic<bool> off{false};
    float lastMonoPitch = 0.0f;
    GainSmoother leftLevel;
    GainSmoother rightLevel;
    BendRamp bends[numBendChannels];
    Tamber::VuMeterProvider vuMeter{2};
    ReleaseResidual releaseResidual;
    float globalCpuCost = 0.0f;
    float voiceCpuCost = 0.0f;
    std::atomic<bool> parametersChanged{false};
    std::string clonedFrom;
    std::int64_t cloneIndex = 0;
    // Child voices each layer voice can hold without allocating (per kind).
    std::size_t reservedChildVoices = 0;
};

} // namespace Znt
