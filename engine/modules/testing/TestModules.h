#pragma once

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/project/description/JsonPluginDescription.h"
#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"
#include "framework/modulation/ModulationSource.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/tuning/TuningScale.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A kit of small modules, stand-ins for the instrument and a layer, and a project
// for tests of the module framework and of what builds on it. The modules are
// registered under test identifiers, never under product identifiers.
namespace Znt::Testing {

/** Ends a module the way racks and containers do: stop, unregister, delete. */
struct Destroy
{
    void operator()(Tamber::InternalPlugin* module) const
    {
        if (module != nullptr)
            module->destroy();
    }
};

/** A module owned by a test and ended as a rack would end it. */
template <class T>
using Owned = std::unique_ptr<T, Destroy>;

/** Identifiers of the kit's modules. */
inline constexpr const char* sineId = "@TestSine";
inline constexpr const char* gainId = "@TestGain";
inline constexpr const char* busId = "@TestBus";
inline constexpr const char* feedbackHostId = "@TestFeedbackHost";
inline constexpr const char* constantId = "@TestConst";
inline constexpr const char* midiPlayerId = "@TestMidiPlayer";
inline constexpr const char* utilityId = "@TestUtility";
inline constexpr const char* envelopeId = "@TestEnvelope";
inline constexpr const char* echoId = "@TestEcho";

/**
 * Registers the kit's modules with their kinds' factories (creating the factories
 * when needed). Call it after the registry exists; registering twice changes
 * nothing.
 */
void registerTestModules();

/**
 * Starts a test on the UI thread with a fresh registry: every process-wide
 * singleton torn down, the registry made again and the kit's modules registered.
 */
void startWithFreshRegistry();

// A project whose settings are plain fields; the division tables hold the
// built-in default.
class TestProject : public ProjectContext
{
public:
    TestProject();

    int getControlBlockSize() const noexcept override { return controlBlockSize; }
    float getInverseControlBlockSize() const noexcept override;
    std::int64_t getMaxPolyphony() const noexcept override { return maxPolyphony; }
    std::int64_t getMaxLinuxPolyphony() const noexcept override { return maxLinuxPolyphony; }
    std::int64_t getVoiceManagerPolyphonyScaling() const noexcept override { return polyphonyScaling; }
    float getPanCenterGainCompensation() const noexcept override { return panCompensation; }
    float getLinearPanCenterGainCompensation() const noexcept override { return linearPanCompensation; }
    const picojson::value& getOverrideSetting(const std::string& key) const override;
    Tamber::PluginDescription* getPluginDescription() const override { return description.get(); }
    void forgetModule(ZntPlugin* module) override { forgotten.push_back(module); }
    bool getFlipTempoSyncTimes() const noexcept override { return flipTimes; }
    bool getFlipTempoSyncDelays() const noexcept override { return flipDelays; }
    const ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const noexcept override { return divisions; }
    float getInstrumentOutputGain() const noexcept override { return instrumentOutputGain; }
    bool getSavePresetsAsParameters() const noexcept override { return savePresetsAsParameters; }
    std::int64_t getSilentDelayMsAfterPresetChanges() const noexcept override { return silentDelayMs; }
    bool getReloadInitialTemplateWhenReceivingPreset() const noexcept override { return reloadInitialTemplate; }
    bool getIgnoreSampleLoadsWhenLoadingTemplatePreset() const noexcept override { return ignoreSampleLoads; }

    /** Sets "overrideSettings" member key (an object of settings). */
    void setOverride(const std::string& key, const picojson::value& settings);
    /** Replaces the description by one read from JSON text. */
    void setDescription(const std::string& jsonText);

    int controlBlockSize = 32;
    std::int64_t maxPolyphony = 4;
    std::int64_t maxLinuxPolyphony = 16;
    std::int64_t polyphonyScaling = 2;
    float panCompensation = 1.0f;
    float linearPanCompensation = 1.0f;
    bool flipTimes = false;
    bool flipDelays = false;
    float instrumentOutputGain = 1.0f;
    bool savePresetsAsParameters = false;
    std::int64_t silentDelayMs = 0;
    bool reloadInitialTemplate = false;
    bool ignoreSampleLoads = false;
    std::vector<ZntPlugin*> forgotten;
    ProjectTempoSyncDivisionsManagers divisions;

private:
    picojson::object overrides;
    std::unique_ptr<Tamber::JsonPluginDescription> description;
};

// A stand-in for the instrument: the services modules ask of it, as plain fields
// that tests read and set. It keeps no bus list and its pauses only count (the
// instrument's own protocol is tested with the instrument).
class TestInstrument : public InstrumentContext
{
public:
    /** A stand-in on hub, reading project (may be null). */
    TestInstrument(ModuleEvents* hub, ProjectContext* project);

    /** Sizes the render buffers to the control block, as the instrument's start does. */
    void start();

    ModuleEvents* getModuleEvents() const noexcept override { return hub; }
    Tamber::InternalPluginRegistry* getModuleRegistry() const noexcept override { return &registry; }
    ProjectContext* getProject() const noexcept override { return project; }
    void registerModule(ZntPlugin* module) override { registered.push_back(module); }
    void unregisterModule(ZntPlugin* module) override { unregistered.push_back(module); }
    void notifyChangedAsync(bool) override { ++changeNotices; }
    ZntPlugin* duplicateModule(ZntPlugin*) override { return nullptr; }
    std::uint64_t nextCopyCount() noexcept override { return ++copyCount; }
    bool isSettingState() const noexcept override { return settingState; }
    bool runsStateScripts() const noexcept override { return stateScriptsRun; }
    void suspendProcessing() noexcept override { ++pauses; }
    void resumeProcessing() noexcept override { --pauses; }
    Tamber::ModulationLinkPool& getLinkPool() noexcept override { return linkPool; }
    void addModulationLinkCount(std::uint64_t count) noexcept override { modulationLinkCount += count; }
    Tamber::IBlockSizeBuffers& getRenderBuffers() noexcept override { return renderBuffers; }
    float** getCurrentOutputBuffers() const noexcept override { return nullptr; }
    Tamber::TuningScale& getTuningScale() noexcept override { return tuningScale; }
    std::int32_t getPitchBendRange(bool up) const noexcept override { return up ? bendUp : bendDown; }
    std::int32_t getHeldKeyCount() const noexcept override { return heldKeys; }
    void reportUnknownModule(const std::string& key) override { unknownModules.push_back(key); }
    void reportUnusableMember(const std::string& what) override { unusableMembers.push_back(what); }

    /** The registry of live modules. */
    Tamber::InternalPluginRegistry* getRegistry() noexcept { return &registry; }
    std::uint64_t getCopyCount() const noexcept { return copyCount; }
    std::uint64_t getModulationLinkCount() const noexcept { return modulationLinkCount; }
    void setSettingState(bool state) noexcept { settingState = state; }

    /** Modules bound to the instrument and gone from it, in call order. */
    std::vector<ZntPlugin*> registered;
    std::vector<ZntPlugin*> unregistered;
    int changeNotices = 0;
    /** Whether script text in the states modules read is run. */
    bool stateScriptsRun = true;
    /** Pauses not yet resumed. */
    int pauses = 0;
    /** Pitch-bend ranges in semitones. */
    std::int32_t bendUp = 12;
    std::int32_t bendDown = 12;
    /** The held-key count modules read. */
    std::int32_t heldKeys = 0;
    /** What states read left out, as reported, in report order. */
    std::vector<std::string> unknownModules;
    std::vector<std::string> unusableMembers;

private:
    ModuleEvents* hub;
    ProjectContext* project;
    mutable Tamber::InternalPluginRegistry registry;
    std::uint64_t copyCount = 0;
    std::uint64_t modulationLinkCount = 0;
    bool settingState = false;
    Tamber::ModulationLinkPool linkPool{512};
    Tamber::IBlockSizeBuffers renderBuffers{4, 0};
    Tamber::TuningScale tuningScale;
};

// A voice that renders nothing and plays until it is released.
class SilentVoice : public ZntPlugin::ZntVoice
{
public:
    using ZntPlugin::ZntVoice::ZntVoice;
    int getNumChannels() override { return 2; }
    bool render(float**, float**, int, int) noexcept override { return !isFinished(); }
};

// A layer with a silent global voice; its polyphony and clone relation are set by tests.
class TestLayer : public ZntPlugin, public LayerContext
{
public:
    TestLayer(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    bool isInClonedLayer() override { return !clonedFrom.empty(); }

    ZntPlugin& getLayerModule() noexcept override { return *this; }
    int getPolyphony() const noexcept override { return polyphony; }
    void markParametersChanged() noexcept override { parametersChanged = true; }
    void setLayerEnvelope(ZntModulator* envelope) override { layerEnvelope = envelope; }
    ZntModulator* getLayerEnvelope() const noexcept override { return layerEnvelope; }
    std::int32_t getHeldKeyCount() const noexcept override { return heldKeys; }

    void setPolyphony(int voices) noexcept { polyphony = voices > 0 ? voices : 1; }

    /** The uid of the layer this one is a clone of; empty when it is not a clone. */
    std::string clonedFrom;
    /** Set when a module of the layer had a parameter set. */
    bool parametersChanged = false;
    /** The held-key count modules read. */
    std::int32_t heldKeys = 0;

private:
    int polyphony = 1;
    ZntModulator* layerEnvelope = nullptr;
};

// "@TestSine": one sine voice per note at the tuning scale's frequency. Parameter 3
// "Level" is the amplitude.
class SineOscillator : public ZntOsc
{
public:
    SineOscillator(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return 4; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
};

// "@TestGain" (and, with other descriptors, "@TestBus" and "@TestFeedbackHost"):
// stereo in, stereo out, times 2 × parameter 3 "Gain".
class GainEffect : public ZntEffect
{
public:
    GainEffect(InstrumentContext* instrument, const std::string& name, const ZntPluginInfo& info);
    GainEffect(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override { return info; }
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return 4; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;

private:
    const ZntPluginInfo& info;
};

// "@TestEcho": stereo in, stereo out, each channel through y = x + y[n-1] / 2. The
// echo remembers every sample it took until its voice's state is cleared, so a child
// echo shows whether a reset reaches the module that holds it.
class EchoEffect : public ZntEffect
{
public:
    EchoEffect(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
};

// "@TestConst": a modulator whose single output is parameter 3 "Value".
class ConstantModulator : public ZntModulator
{
public:
    // The voice is the source of the modulator's links.
    class Voice : public ZntPlugin::ZntVoice, public Tamber::ModulationSource
    {
    public:
        explicit Voice(ConstantModulator* module);
        int getNumChannels() override { return 0; }
        bool render(float**, float**, int, int) noexcept override { return !isFinished(); }
        float getOutputValue(unsigned output) override;
    };

    ConstantModulator(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
    int getNumParameters() override { return 4; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
};

// "@TestMidiPlayer": lets every event through (or swallows them all) and, for every
// note-on it sees, schedules a note-on one octave up delayFrames later.
class SchedulingMidiPlayer : public ZntMidiPlayer
{
public:
    class Voice : public ZntMidiPlayer::MidiPlayerVoice
    {
    public:
        using ZntMidiPlayer::MidiPlayerVoice::MidiPlayerVoice;
        int getNumChannels() override { return 0; }
        bool render(float**, float**, int, int) noexcept override { return !isFinished(); }
        bool processEvent(const VstMidiEvent& event) override;
    };

    SchedulingMidiPlayer(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;

    /** Frames between a note-on and its echo. */
    std::atomic<int> delayFrames{10};
    /** False makes the player swallow every event. */
    std::atomic<bool> passEvents{true};
    /** Events the player's voice saw. */
    std::atomic<int> eventsSeen{0};
};

// "@TestEnvelope": an envelope a layer may take as its layer envelope. Its output is
// 1 while the key is held; after the release it falls by parameter 7 "Release"
// per modulation pass, and the voice has finished once it reaches 0.
class TestEnvelope : public ZntModulator
{
public:
    enum Parameter
    {
        Release = 7, // fall of the output per control tick after note-off
        NumParameters = 8
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(TestEnvelope* module) : ZntModulator::ModulatorVoice(module) {}
        bool render(float**, float**, int, int) noexcept override { return !isFinished(); }
        void start() override;
        bool isFinished() override { return !gate && level <= 0.0f; }
        void notifySource() override;
        float getOutputValue(unsigned output) override { return output == 0 ? level : 0.0f; }

    private:
        float level = 1.0f;
    };

    TestEnvelope(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isLayerEnvelopeCandidate() override { return true; }
};

// "@TestUtility": a utility with a silent global voice.
class TestUtility : public ZntUtility
{
public:
    TestUtility(InstrumentContext* instrument, const std::string& name);
    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumParameters() override { return 3; }
};

} // namespace Znt::Testing
