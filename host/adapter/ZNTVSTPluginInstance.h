#pragma once

#include "host/adapter/IncomingMidiQueue.h"
#include "host/adapter/ModuleHandle.h"
#include "host/adapter/VstEventList.h"
#include "host/adapter/VstHostTimeInfo.h"
#include "platform/vst2/Vst2Abi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Analytics {
class PluginReporter;
}

namespace juce {

class FxbBlockReader;
class VSTPluginWindow;

// The audio processor the VST3 host sees: a VST2 host for the engine, which runs in
// the same process. The instance calls the engine's main-entry function with its own
// host callback and from then on reaches the engine only through the AEffect record:
// the dispatcher (through one locked gateway), the process entries and the parameter
// entries. It exposes one host parameter per engine parameter plus bypass, wraps the
// engine's state in fxb/fxp blocks and answers the host's questions from the record.
//
// Threads: creation, set-up, the destructor's close and the editor belong to the
// message thread; the host may prepare, release, save and restore state and touch
// parameters from its own threads. Every dispatcher call but the audio thread's holds
// the instance lock (recursive, so the engine may call back in). The audio thread runs
// processBlock, effProcessEvents, effSetBypass and the engine's process entries without
// that lock; parameter values are read and written without it as well, so the audio
// thread never waits for editor or script work (a write on the engine's UI thread holds
// the engine call lock: the engine applies it there at once). The engine's MIDI output
// waits in a lock-free queue until the end of each block.
//
// Data members in this layer: plain camelCase names, as in JUCE's own classes.
class ZNTVSTPluginInstance final : public AudioPluginInstance,
                                   public VST3ClientExtensions,
                                   private Timer,
                                   private AsyncUpdater
{
public:
    class VSTParameter;
    class VST2BypassParameter;

    /**
     * Builds the effect from the module's entry function and an instance around it;
     * null when the entry function throws, answers null or answers a record that is
     * not a live effect.
     */
    static std::unique_ptr<ZNTVSTPluginInstance> create(ModuleHandle::Ptr module, int blockSize,
                                                        const Array<int>& exposedParameterIndices, const String& sku,
                                                        double sampleRate);

    /** Closes the engine on the message thread (waiting for it when called elsewhere). */
    ~ZNTVSTPluginInstance() override;

    /** The host callback handed to the engine; routed to the instance through the record's resvd2. */
    static intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    /**
     * Taken by every call into an engine from a thread other than the audio thread,
     * across instances; a tick of an engine's timer that finds it held waits for the
     * next tick. The engine's UI side thus runs on one thread at a time even where it
     * has two: in a Linux VST3 bundle JUCE serves its messages (timer ticks) on a
     * thread of its own until the host attaches its run loop, while the host calls in
     * from its own thread. Recursive; the audio thread never takes it.
     */
    static CriticalSection& getEngineCallLock() noexcept;

    /**
     * Waits for a display update in progress: a host's controller removes itself here
     * from its own thread, then is destroyed, while the update may still be calling it.
     */
    void removeListener(AudioProcessorListener* listenerToRemove) override;

    /**
     * A host's VST3 controller adds itself here, then goes on filling its parameter list
     * on the host's thread while our message thread may already deliver a display update
     * to it. Display updates are held from then until the host's next call that comes
     * after its set-up (prepare, state, editor); one held update is delivered then.
     */
    void addListener(AudioProcessorListener* newListener) override;

    /** The gateway for dispatcher calls: instance lock held, exceptions turned into 0; 0 without an effect. */
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const;

    /** The effect's version as "major.minor.bugfix.build", empty when it has none. */
    String getVersionText() const;

    // Processing ----------------------------------------------------------------------

    const String getName() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    /** A host call that comes after the host's set-up: held display updates may go. */
    void releaseDisplayUpdates();
    void memoryWarningReceived() override {}
    void processBlock(AudioBuffer<float>& buffer, MidiBuffer& midiMessages) noexcept override;
    void processBlock(AudioBuffer<double>& buffer, MidiBuffer& midiMessages) noexcept override;
    void processBlockBypassed(AudioBuffer<float>& buffer, MidiBuffer& midiMessages) noexcept override;
    void processBlockBypassed(AudioBuffer<double>& buffer, MidiBuffer& midiMessages) noexcept override;
    void reset() override;

    // Buses and queries ------------------------------------------------------------------

    bool canAddBus(bool) const override { return false; }
    bool canRemoveBus(bool) const override { return false; }
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return wantsMidiMessages.load(); }
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override { return false; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool canApplyBusesLayout(const BusesLayout& layouts) const override { return isBusesLayoutSupported(layouts); }
    const String getInputChannelName(int index) const override;
    const String getOutputChannelName(int index) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    void fillInPluginDescription(PluginDescription& description) const override;
    void getExtensions(ExtensionsVisitor& visitor) const override;
    /**
     * The interfaces the bundle's VST3 component adds to JUCE's: IStateReport, a new
     * reference the caller releases, which asks the engine what the last state left out.
     */
    int32_t queryIAudioProcessor(const Steinberg::TUID iid, void** obj) override;

    /**
     * What a state report reaches its instance through: cut as the instance goes, so that
     * a report its holder keeps after releasing the plug-in answers "unknown".
     */
    struct ReportLink
    {
        std::mutex mutex;
        const ZNTVSTPluginInstance* instance = nullptr; ///< null once the instance is gone
    };
    void* getPlatformSpecificData() override { return vstEffect; }

    // Editor ----------------------------------------------------------------------------

    /** A window for the engine's editor when the engine has one and an X display is there, else none. */
    AudioProcessorEditor* createEditor() override;
    /** True when the engine has an editor (effFlagsHasEditor) and an X display is there to show it. */
    bool hasEditor() const override;
    /** The editor window is going: size requests no longer reach it (message thread). */
    void editorWindowBeingDeleted(VSTPluginWindow* window) noexcept;
    /**
     * The engine asks for an editor size (audioMasterSizeWindow): the adapter's window,
     * when one is open, takes it; from another thread the message thread applies it.
     */
    void requestEditorSize(int width, int height);

    // Parameters ------------------------------------------------------------------------

    /** The bypass parameter when the engine bypasses itself, else none (the host supplies one). */
    AudioProcessorParameter* getBypassParameter() const override;
    /** Rebuilds one parameter object per engine parameter. */
    void refreshParameterList() override;

    // Programs and state --------------------------------------------------------------

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const String getProgramName(int index) override;
    void changeProgramName(int index, const String& newName) override;
    void getStateInformation(MemoryBlock& destData) override;
    void getCurrentProgramStateInformation(MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation(const void* data, int sizeInBytes) override;

    /** Writes a bank ("FBCh" or "FxBk") or a program ("FPCh" or "FxCk") block. */
    void saveToFXBFile(MemoryBlock& dest, bool isBank, int maxSizeMB = chunkLimitMB);

    /**
     * Applies a bank or program block; false, with nothing changed, for a block that is
     * truncated, of an unknown kind or version, or whose sizes and counts overrun it.
     */
    bool loadFromFXBFile(const void* data, size_t dataSize);

    /** The engine's chunk (effGetChunk) copied into dest; empty above maxSizeMB or when there is none. */
    void getChunkData(MemoryBlock& dest, bool isPreset, int maxSizeMB) const;

    /** Hands a chunk to an engine with chunk support (effSetChunk); a bank refreshes the program names. */
    void setChunkData(const void* data, int size, bool isPreset);

    /** Largest chunk written into a block, in MiB. */
    static constexpr int chunkLimitMB = 128;

    /** Bytes of engine MIDI the instance holds between two blocks: thousands of short events. */
    static constexpr int incomingMidiBytes = 65536;

    /** The product code the creator handed in (for the usage reporter). */
    const String& getSku() const noexcept { return sku; }

    /**
     * Tells the host every engine parameter whose value it does not know (message
     * thread): a value a load inside the engine changed (the editor's preset chooser, a
     * script's preset load, a program change) reaches the host only so. Each goes as an
     * edit (gesture, value, end of gesture); true when any went, and so the host must
     * also hear that the plug-in's state changed. A look that meets a host write or load
     * under way tells nothing and looks again a little later: the values read may be
     * those of a load half done.
     */
    bool tellHostOfValuesItDoesNotKnow();

private:
    // The buffers of one sample precision, sized in prepareToPlay.
    template <typename Sample>
    struct ProcessBuffers
    {
        AudioBuffer<Sample> scratch;
        std::vector<Sample*> channels;
        std::vector<Sample*> inputs = std::vector<Sample*>(128, nullptr);
        std::vector<Sample*> outputs = std::vector<Sample*>(128, nullptr);
    };

    ZNTVSTPluginInstance(ModuleHandle::Ptr module, const BusesProperties& buses, AEffect* effect, double sampleRate,
                         int blockSize, const Array<int>& exposedParameterIndices, const String& sku);

    static AEffect* createEffectFromEntry(ModuleHandle& module);
    static BusesProperties discoverBuses(AEffect& effect);
    void setUpEffect(double sampleRate, int blockSize);
    void closeEffect();

    intptr_t handleInstanceCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    static intptr_t handleGeneralCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    /**
     * The instance kept in the record's resvd2 (null for none). Atomic: the engine's
     * timer may call back on the plug-in's own message thread while the host's thread
     * makes or closes the instance.
     */
    static void setInstanceOf(AEffect& effect, ZNTVSTPluginInstance* instance) noexcept;
    static ZNTVSTPluginInstance* instanceOf(AEffect& effect) noexcept;
    static intptr_t hostCanDo(const char* text);
    static void copyHostName(char* destination);
    void handleIdleRequest();

    template <typename Sample>
    void processEffectBlock(AudioBuffer<Sample>& buffer, MidiBuffer& midiMessages, ProcessBuffers<Sample>& buffers,
                            bool isBypassed) noexcept;
    void callEffectProcess(ProcessBuffers<float>& buffers, int numChannels, int numSamples) noexcept;
    void callEffectProcess(ProcessBuffers<double>& buffers, int numChannels, int numSamples) noexcept;
    // A block whose first numChannels channels hold a sample that is no finite number, or one
    // beyond +100 dBFS, goes to the host as silence, noted for the message thread to tell (audio thread).
    template <typename Sample>
    void silenceNonFiniteBlock(AudioBuffer<Sample>& buffer, int numChannels, int numSamples) noexcept;
    // Says once that blocks went to the host as silence (message thread).
    void tellOfSilencedBlocks();
    void sendMidiToEffect(const MidiBuffer& midiMessages, int numSamples) noexcept;
    void handOverEffectMidi(MidiBuffer& midiMessages) noexcept;
    void setBypassFromHost(bool isBypassed) noexcept;
    void sendBypassToEffect(bool on) noexcept;
    bool canProcessDoubles() const noexcept;

    String currentProgramName() const;
    void refreshProgramNames();
    struct ParameterSnapshot;
    ParameterSnapshot saveParameterSnapshot();
    void restoreParameterSnapshot(const ParameterSnapshot& snapshot);
    void writeProgramBlock(MemoryBlock& dest, size_t offset);
    void readProgramBlock(const FxbBlockReader& block);
    bool isProgramBlock(const FxbBlockReader& block, int64_t maxNumParameters) const noexcept;
    // A block of this plug-in's: its id, and a byte count that fits the block's size.
    bool isOwnBlock(const FxbBlockReader& block, size_t size) const noexcept;
    // A block the host gave that could not be read: refused, and kept by the engine.
    void refuseBlock(const void* data, size_t size);
    int32_t effectUniqueId() const noexcept;
    bool hasProgramChunks() const noexcept;

    String pinLabel(bool isInput, int index) const;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    // After a host's own load every value is one the host reads back; none is news to it.
    void noteValuesKnownToHost();
    // Held across a host's call that moves the engine's values (see tellHostOfValuesItDoesNotKnow).
    class ScopedHostLoad;

    // Runs the next look at the values a little later, when one met a host write or load
    // under way.
    struct LookAgain final : Timer
    {
        explicit LookAgain(ZNTVSTPluginInstance& owner) : instance(owner) {}
        void timerCallback() override
        {
            stopTimer();
            instance.triggerAsyncUpdate();
        }
        ZNTVSTPluginInstance& instance;
    };

    // Looks, on the message thread while the instance is prepared, whether a block was
    // silenced, to say so.
    struct SilencedBlockWatch final : Timer
    {
        explicit SilencedBlockWatch(ZNTVSTPluginInstance& owner) : instance(owner) {}
        void timerCallback() override { instance.tellOfSilencedBlocks(); }
        ZNTVSTPluginInstance& instance;
    };

    AEffect* vstEffect = nullptr;
    ModuleHandle::Ptr vstModule;
    String name;
    mutable CriticalSection lock;
    // The engine's MIDI output until the end of the block; see IncomingMidiQueue.
    IncomingMidiQueue incomingMidi{incomingMidiBytes};
    VstEventList midiEventsToSend;
    VstHostTimeInfo hostTime;
    bool initialised = false;
    std::atomic<bool> wantsMidiMessages{false};
    std::atomic<bool> isPowerOn{false};
    bool supportsBypass = false;
    bool lastProcessBlockCallWasBypass = false;
    std::unique_ptr<VST2BypassParameter> bypassParam;
    ProcessBuffers<float> floatBuffers;
    ProcessBuffers<double> doubleBuffers;
    AudioBuffer<float> outOfPlaceBuffer{1, 1};
    StringArray programNames;
    // The header of the last chunk bank the host gave and the fingerprint of its chunk.
    // While the engine's chunk is that one (a state it could not use and keeps, or one
    // still waiting), a save gives the bank back as the host gave it, header and all.
    // Under the engine call lock and the instance lock.
    struct GivenBank
    {
        MemoryBlock header;
        size_t chunkSize = 0;
        size_t chunkHash = 0;
    };
    GivenBank givenBank;
    // The fingerprint of the last block the host gave that could not be read, which the
    // engine keeps as its chunk while it stands: a save gives that block back as it came.
    // Under the engine call lock and the instance lock.
    struct RefusedBlock
    {
        size_t size = 0;
        size_t hash = 0;
    };
    RefusedBlock refusedBlock;
    Array<int> exposedParameterIndices;
    String sku;
    std::shared_ptr<ReportLink> reportLink = std::make_shared<ReportLink>();
    // Usage reporting, off unless its service settings are given; destroyed after the engine is closed.
    std::unique_ptr<Analytics::PluginReporter> reporter;
    // The adapter's editor window while it exists. The message thread sets and clears
    // it; other threads read it under the lock to hand over a size request.
    CriticalSection editorWindowLock;
    VSTPluginWindow* editorWindow = nullptr;
    // Held while listeners hear of a display update and while one is removed.
    CriticalSection displayUpdateLock;
    // Updates wait for a new listener's set-up (written under displayUpdateLock, read
    // without it so that a host call never waits for an update being delivered); one is
    // waiting (under the lock).
    std::atomic<bool> displayUpdatesHeld{false};
    bool displayUpdateWaiting = false;
    // The engine asked for a display update (audioMasterUpdateDisplay) that has not gone yet.
    std::atomic<bool> displayUpdateRequested{false};
    // Host loads (and program walks) in progress, and those finished; a look at the values
    // that overlaps one is left to the next look.
    std::atomic<int> hostLoadsInProgress{0};
    std::atomic<uint32> hostLoadsDone{0};
    LookAgain lookAgain{*this};
    // A block went to the host as silence because the engine gave a sample that is no
    // finite number (raised on the audio thread), and whether that has been said: once an
    // instance.
    std::atomic<bool> blockSilenced{false};
    std::atomic<bool> silencedBlocksTold{false};
    SilencedBlockWatch silencedBlockWatch{*this};

    // Dispatcher calls in progress on the message thread; idle work waits until none is.
    static inline int callbackDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZNTVSTPluginInstance)
};

// A host's call that moves the engine's values: its load of a state or a program block,
// after which it reads every value back (they are then the ones it knows), or a walk over
// the programs, which puts every value back. A look at the values that overlaps one is
// left to the next look: it may see values half moved.
class ZNTVSTPluginInstance::ScopedHostLoad
{
public:
    ScopedHostLoad(ZNTVSTPluginInstance& loading, bool hostReadsValuesBack) noexcept
        : instance(loading), readBack(hostReadsValuesBack)
    {
        instance.hostLoadsInProgress.fetch_add(1);
    }

    ~ScopedHostLoad()
    {
        if (readBack)
            instance.noteValuesKnownToHost();
        instance.hostLoadsDone.fetch_add(1);
        instance.hostLoadsInProgress.fetch_sub(1);
    }

    ScopedHostLoad(const ScopedHostLoad&) = delete;
    ScopedHostLoad& operator=(const ScopedHostLoad&) = delete;

private:
    ZNTVSTPluginInstance& instance;
    const bool readBack;
};

// One engine parameter as the host sees it. Values go straight to the engine's
// parameter entries (no instance lock, so the audio thread never waits; a write on the
// engine's UI thread holds the engine call lock); names and texts come from the
// dispatcher through the gateway.
class ZNTVSTPluginInstance::VSTParameter final : public HostedAudioProcessorParameter
{
public:
    /** Meta is true for an engine index in the creator's exposed list. */
    VSTParameter(ZNTVSTPluginInstance& owner, bool isAutomatable, bool isMeta);

    float getValue() const override;
    /** Writes the engine only when the value differs by more than float rounding. */
    void setValue(float newValue) override;
    /**
     * The engine's default for the parameter (the parameter definitions', through the
     * vendor request "zntd"), held within 0 … 1; 0 from an engine that does not answer.
     */
    float getDefaultValue() const override;
    String getName(int maximumStringLength) const override;
    String getLabel() const override;
    int getNumSteps() const override { return AudioProcessor::getDefaultNumParameterSteps(); }
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    String getText(float value, int maximumStringLength) const override;
    float getValueForText(const String& text) const override;
    bool isAutomatable() const override { return automatable; }
    bool isMetaParameter() const override { return meta; }
    String getCurrentValueAsText() const override;
    StringArray getAllValueStrings() const override { return {}; }
    String getParameterID() const override { return String(getParameterIndex()); }

    /** The host now holds value: it set it, was told it, or read it back after its load. */
    void noteValueKnownToHost(float value) noexcept { valueKnownToHost.store(value); }

    /** One look at the engine's value against the host's (message thread). */
    struct HostLook
    {
        enum class Outcome
        {
            known,    ///< the host holds the engine's value
            unknown,  ///< the engine holds another value than the host
            changing, ///< a host write was under way: its value is the host's anyway
        };
        Outcome outcome = Outcome::known;
        float value = 0.0f; ///< the engine's value
        float known = 0.0f; ///< the host's, as far as the instance knows
        uint32 writes = 0;  ///< host writes done before the look
    };

    /** Compares the engine's value with the one the host holds. */
    HostLook lookAtValue() const noexcept;

    /**
     * The host is about to be told the engine's value of an unknown look: false, with
     * nothing changed, when a host write came since the look (its value then wins).
     */
    bool takeLook(const HostLook& look) noexcept;

    /** What the host did with the parameter since a look. */
    enum class SinceLook
    {
        nothing, ///< no write since the look
        wrote,   ///< a write is done: its value, newer than anything the look saw, is the host's
        writing, ///< a write is under way: its value is known once it is done, at a later look
    };

    /** What the host did since the look; with wrote, the value it wrote. Never waits. */
    SinceLook hostWroteSince(const HostLook& look, float& written) const noexcept;

    /**
     * The host was told an older value while its own write was under way: it is owed that
     * write, told at a later look once it is done.
     */
    void oweHostItsWrite() noexcept { owedWrite.store(true); }

    /**
     * Once no write is under way: true, once, when the host is owed its write, with the
     * value it wrote. False while a write is under way or when nothing is owed.
     */
    bool takeOwedWrite(float& written) noexcept;

    /** True while the host is owed its write (see oweHostItsWrite). */
    bool owesHostItsWrite() const noexcept { return owedWrite.load(); }

private:
    const bool meta;
    ZNTVSTPluginInstance& pluginInstance;
    const bool automatable;
    // The value the host holds, as far as the instance knows, and the host writes under
    // way and done (a host writes from its audio thread too: atomics, no lock).
    std::atomic<float> valueKnownToHost{0.0f};
    std::atomic<int> hostWritesInProgress{0};
    std::atomic<uint32> hostWritesDone{0};
    std::atomic<bool> owedWrite{false};
};

// The host's bypass switch when the engine bypasses itself: turning it on or off
// sends effSetBypass once per change.
class ZNTVSTPluginInstance::VST2BypassParameter final : public AudioPluginInstance::Parameter
{
public:
    explicit VST2BypassParameter(ZNTVSTPluginInstance& owner);

    float getValue() const override { return isOn.load() ? 1.0f : 0.0f; }
    void setValue(float newValue) override;
    float getDefaultValue() const override { return 0.0f; }
    String getName(int) const override { return "Bypass"; }
    String getLabel() const override { return {}; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    bool isAutomatable() const override { return true; }
    String getText(float value, int maximumStringLength) const override;
    float getValueForText(const String& text) const override;
    StringArray getAllValueStrings() const override { return valueStrings; }
    String getParameterID() const override { return {}; }

private:
    ZNTVSTPluginInstance& pluginInstance;
    const StringArray onStrings{"on", "yes", "true"};
    const StringArray offStrings{"off", "no", "false"};
    const StringArray valueStrings{"Off", "On"};
    std::atomic<bool> isOn{false};
};

} // namespace juce
