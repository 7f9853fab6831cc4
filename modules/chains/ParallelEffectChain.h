#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/macro/MacroVoice.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <array>
#include <cstdint>
#include <string>

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

// "@ParallelChain" ("FX Group"): an effect that owns racks of child effects and
// modulators and runs them as one group, as parallel branches, a serial chain or
// two branches with cross feedback, mixed with its input by "Dry/Wet". Also the
// base of the FX bus and of the hidden chains inside crossovers and the mid-side
// processor.
//
// Every rack is changed by copy-edit-publish on the UI thread; the voice never
// touches the racks while rendering, only the child voices its macro voice holds.
// Adding or removing a child stops the chain's voices and has the top-most
// ancestor rebuild its voices, so no voice renders a child of a module that has
// gone.
class ParallelEffectChain : public ModuleKit<ParallelEffectChain, ZntEffect, "@ParallelChain">
{
public:
    // The chain's own parameters, after those of every effect.
    enum Parameter
    {
        Mode = 5,         // Parallel, Feedback (//), Feedback (==) or Serial
        Feedback1 = 6,    // branch 1 feedback amount, 2 × value − 1
        Feedback1Mix = 7, // share of branch 2's previous output in branch 1's feedback
        Feedback2 = 8,    // branch 2 feedback amount, 2 × value − 1
        Feedback2Mix = 9, // share of branch 1's previous output in branch 2's feedback
        FxMix = 10,       // feedback modes: crossfade from branch 1 (0) to branch 2 (1)
        SilentOut = 11,   // above 0.5 the children run but the chain passes or mutes
        NumParameters = 12
    };

    // Routings of the voice, the rounded "Mode".
    enum Routing
    {
        Parallel = 0,
        FeedbackParallel = 1,
        FeedbackSerial = 2,
        Serial = 3
    };

    // "pluginSettings" of the chain.
    class ParallelEffectChainSettings : public TableSettings<ParallelEffectChainSettings>
    {
    public:
        ParallelEffectChainSettings() { reset(); }
        /** The keys with their members and defaults. */
        static const SettingsFields<ParallelEffectChainSettings>& fields();

        /** Sub-folder of the chain's panel presets. */
        std::string presetsFolder;
        /** Applying a program state keeps the current "Dry/Wet" (and this flag). */
        bool preserveDryWetStatus;
        /** "Silent Out" with running branches writes silence instead of leaving the buffers. */
        bool silentMutesOutput;
        /** Time of the "Dry/Wet" smoothing in ms; 0 changes at once. */
        float dryWetDezipperTime;
    };

    // The chain's voice: a parent voice of the chain's child effects and per-voice
    // modulators, which renders the routing and the dry/wet mix.
    class Voice : public MacroVoice<ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>>
    {
    public:
        explicit Voice(ParallelEffectChain* chain);

        LayerContext* getLayer() override;
        EffectsStack* getEffectRack() override;
        ModulatorsStack* getModulatorRack() override;
        ZntPlugin::ZntVoice* getSelfVoice() override { return this; }
        /** The macro voice's wiring, then the links of the chain's global modulators. */
        void connectChildModulations() override;

        /** Routes the block through the children and mixes it with the dry input. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Dry/Wet", "Mode" and "Silent Out"; the feedback values are read from the copy per block. */
        void setParameter(int index, float value, float previous) override;
        void settingsChanged() override { reset(); }
        /** Clears the feedback and the children's state, jumps the mix and ends a running bypass ramp. */
        void reset() override;
        void clearState() override { reset(); }

        int getRouting() const noexcept { return routing; }
        bool isSilent() const noexcept { return silent; }

    protected:
        ParallelEffectChain* chain;

    private:
        void renderChunk(float* const* in, float* const* out, int count);
        bool renderSerial(float*& left, float*& right, int count);
        bool renderParallel(float* const* in, int count);
        void renderFeedback(float* const* in, int count);
        void mixInto(float* const* in, float* const* wet, float* const* out, int count);

        std::int32_t routing = Parallel;
        bool silent = false;
        std::array<float, 4> feedbackState{};
    };

    ParallelEffectChain(InstrumentContext* instrument, const std::string& name);
    ~ParallelEffectChain() override;

    // Module operations: each passes on to the children in its own order ---------------------

    void beforeDestroy() override;
    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    /** The chain's voices, then every child effect and modulator. */
    void resetAllVoices() noexcept override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** A module state loads the children as saved; a program state gives them uids of their own first. */
    bool readState(picojson::value& in, bool fullState) override;
    /** The module's program state plus "fxs" and "mods". */
    void writeState(picojson::value& out, bool omitSelf) override;
    void controlBlockTick() override;
    void stopAllVoices(bool deferred) override;
    void setLayer(LayerContext* owner) override;
    void setInstrument(InstrumentContext* owner) override;
    /** A copy of a child (effect or modulator) with fresh uids. */
    ZntPlugin* duplicateChildModule(ZntPlugin* child) override;
    void setProcessingLevel(std::uint8_t level) override;
    void rebuildVoices(bool notify, bool restart) override;
    bool clearOnTransportStart() override;
    bool clearOnTransportStop() override;
    void setSealed(bool state) override;
    /** Creates a child effect and wires it into the chain; null for an unknown identifier. */
    ZntPlugin* addEffect(const std::string& id, const std::string& name) override;
    /** Creates a child modulator and files it by its processing level; null for an unknown identifier. */
    ZntPlugin* addModulator(const std::string& id, const std::string& name) override;
    void startGlobalVoice() override;
    std::string getPanelPresetFolder() override { return chainSettings().presetsFolder; }
    void setPanelPresetFolder(const std::string& name) override { chainSettings().presetsFolder = name; }
    void cachePresetParameters(int pass) override;
    /** Switching bypass fades the group out. */
    bool usesBypassRamp() override { return true; }
    /** Children that take MIDI get it first, then the chain's own voices. */
    void processMidiMessage(const std::uint8_t* message) override;

    /** The first child effect, else modulator, whose instance name is name; null when none (the script's
     * "getModuleByName"). */
    ZntPlugin* getModuleByName(const std::string& name);
    /** Asks the instrument to remove every child, effects first. */
    void requestChildrenRemoval();
    /**
     * Links the chain's script class below the effect class and adds "getModuleByName";
     * false when the context cannot take it. UI thread, once per script context.
     */
    static bool registerScriptClass(duk_context* ctx);

    float getDryWetDezipperTime() const noexcept { return chainSettings().dryWetDezipperTime; }
    bool isSilentMutingOutput() const noexcept { return chainSettings().silentMutesOutput; }
    ParallelEffectChainSettings& chainSettings() const noexcept
    {
        return static_cast<ParallelEffectChainSettings&>(*getSettings());
    }

    EffectsStack& getEffects() noexcept { return effects; }
    ModulatorsStack& getVoiceModulators() noexcept { return voiceModulators; }
    ModulatorsStack& getGlobalModulators() noexcept { return globalModulators; }
    ModulatorsStack& getAllModulators() noexcept { return allModulators; }
    Tamber::IBlockSizeBuffers& getBlockBuffers() noexcept { return blockBuffers; }

protected:
    /** Loads "fxs" and "mods", then the module's own program state. */
    bool loadChildren(picojson::value& state, bool asModuleState);
    /** The chain's parent, its parent's parent, and so on up to the last. */
    ZntPlugin* topMostAncestor();
    /** A child joins the chain: its parent, layer, instrument and level become the chain's. */
    void adopt(ZntPlugin* child);

private:
    void onModuleRemoved(const std::string& uid);
    void onModulatorLevelChanged(ZntModulator* modulator);
    void fileModulators();
    template <class T>
    static void emptyRack(Tamber::InternalPluginRack<T>& rack, bool destroyModules);

    EffectsStack effects;
    ModulatorsStack voiceModulators;
    ModulatorsStack globalModulators;
    ModulatorsStack allModulators;
    Tamber::IBlockSizeBuffers blockBuffers{4, 0};
};

} // namespace Znt
