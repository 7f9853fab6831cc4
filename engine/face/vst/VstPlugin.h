#pragma once

#include "engine/project/description/ParametersDescription.h"
#include "engine/project/description/PluginDescription.h"
#include "dspblocks/resampling/Oversampler.h"
#include "engine/face/vst/InstanceNotices.h"
#include "engine/face/vst/KeptState.h"
#include "engine/face/vst/PendingState.h"
#include "framework/events/LocalEvents.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "framework/midi/MidiEventsAggregator.h"
#include "framework/midi/MidiEventsGenerator.h"
#include "framework/midi/MidiHandOffQueue.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/plugin/VstPluginTiming.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "framework/queues/RunnableQueues.h"
#include "framework/timer/MainTimer.h"
#include "framework/vu/VuMeterProvider.h"
#include "platform/vst2/AudioEffectX.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tamber {

class Configuration;
class VstEditorHooks;

// The engine's face towards the VST2 ABI. It forwards audio, MIDI, parameters and
// state to one processing object (the engine) and owns what an engine instance
// needs around it: the main timer and its three work queues, the MIDI sources the
// engine reads, the VU meters, the audio mutex, the pending state, the
// configuration of the data folder and the instance's place in the tracker. A shell
// above derives from it and overrides the host operations it answers itself (the
// host parameters, for one); the rest the face forwards to the engine.
//
// Threads: the constructing thread is the process's UI thread; construction, the
// editor opcodes, idle, suspend/resume, rate and size changes and destruction run
// there. processReplacing and processEvents run on the host's audio thread; the
// audio mutex is held for the whole processed block and while the rate, block size
// or oversampling change. The object lives on the heap: effClose deletes it.
class VstPlugin : public AudioEffectX, public picoevents::ScopedCallbacksHolder
{
public:
    /** The document handed to the host instead of an empty state (69 bytes). */
    static constexpr const char* placeholderState =
        "{\"isDummy\":true, \"unused\":\"----------------------------------------\"}";

    /** Highest oversampling level: four half-band stages, 16 times the host rate. */
    static constexpr int maxOversamplingLevel = Dsp::Oversampler::maxLevel;

    /** Channels the engine reads and writes at least, whatever the host gives. */
    static constexpr int engineChannels = 2;

    /** Events each MIDI generator holds per block. */
    static constexpr uint32_t midiGeneratorCapacity = 256;
    static constexpr uint32_t midiHandOffCapacity = 4 * midiGeneratorCapacity;

    /** The lowest host rate at which the engine runs; below it blocks are silent. */
    static constexpr float minimumSampleRate = 44100.0f;

    /** The output gain that makes up for the oversampling cascade's headroom. */
    static constexpr float oversampledOutputGain = 0.8f;

    /**
     * The largest magnitude a block may hand the host: +100 dBFS, where the renderer stops
     * too. Beyond it (as for a NaN or an infinity) a block is no sound but an overflow: it
     * goes to the host as silence and the engine's sound is cleared, so the next block plays.
     */
    static constexpr float maxOutputMagnitude = 1.0e5f;

    /** What the instance says once a block went to the host as silence. */
    static constexpr const char* silencedBlockMessage =
        "A block of the engine's output held a sample that is not a finite number (NaN or infinite) or lay beyond "
        "+100 dBFS: the plug-in passed that block to the host as silence and cleared the engine's sound, so that the "
        "next block plays.";

    /**
     * Sets up the AEffect from the description. Takes ownership of events (deleted by
     * the destructor); description and parameters stay the caller's; engine may be
     * null and set later.
     */
    VstPlugin(audioMasterCallback host, LocalEvents* events, PluginDescription* description,
              ParametersDescription* parameters, InternalPlugin* engine);
    ~VstPlugin() override;

    // The SDK's operations ------------------------------------------------------------

    /** Answers effClose, effEditOpen and effEditClose itself; everything else goes to the SDK. */
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t size) override;
    /** One audio block (audio thread). */
    void processReplacing(float** inputs, float** outputs, int32_t frames) noexcept override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void setParameterAutomated(int32_t index, float value) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterDisplay(int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    bool canParameterBeAutomated(int32_t index) override;
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool getInputProperties(int32_t index, VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
    /** The host's events for the next processed block (audio thread). */
    int32_t processEvents(VstEvents* events) override;
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    int32_t canDo(char* text) override;

    // Names and sizes the host reads from the description.
    void getParameterName(int32_t index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t getPlugCategory() override;
    int32_t getTailSize() override;

    // The face's own operations ---------------------------------------------------------

    /** The description's data folder; the engine gives its own. */
    virtual std::string getDataFolder();
    virtual VuMeterProvider* getOutputVuMeter() { return &outputVuMeter; }
    virtual VuMeterProvider* getInputVuMeter() { return &inputVuMeter; }
    /** Feeds the output meter from frame 0. */
    virtual void processOutputVuMeter(float** channels, int frames);
    /** Feeds the input meter from frame 0. */
    virtual void processInputVuMeter(float** channels, int frames);
    /** Closes the instance: no audio, parameter or chunk reaches the engine afterwards. */
    virtual void onClose();
    /** Loads the engine's default state; nothing here (false). */
    virtual bool loadDefaultState() { return false; }
    /** Applies a state text; the placeholder or a text under three characters loads the default state. */
    virtual bool setStateString(const std::string& text);
    /** Applies the state in a file; false (nothing changed) when the file cannot be read. */
    virtual bool loadStateFile(const std::string& path);
    /** Writes the engine's state to a file; answers whether the file was written. */
    virtual bool saveStateFile(const std::string& path);
    /** True when the idle call should run while an editor is open. */
    virtual bool wantsIdleTimer() { return false; }
    /** After the editor opened: the idle call starts and the editor is told. */
    virtual void onEditorOpened();
    /** Before the editor closes: the idle call stops and the editor is told. */
    virtual void onEditorClosed();
    /** The idle call (UI thread, every main-timer tick while an editor is open); false drops it. */
    virtual bool onIdle(void*& userData);
    /** Opens the editor inside the host's window; false without an editor. */
    virtual bool openEditor(void* parentWindow);
    /** Runs before the state is serialised. */
    virtual void willSaveState() {}
    /** The state text getChunk hands out (the engine's, compressed when asked); any thread. */
    virtual std::string stateText(bool compress);
    /**
     * The host values a state text brings, read when a chunk set off the UI thread is
     * published (see PendingState); none here. The thread of the host's setChunk.
     */
    virtual PendingState::HostValues hostValuesOfState(const std::string& text);
    /**
     * Puts host writes into a state text the face keeps (see KeptState); false, with the
     * text unchanged, when it cannot: nothing here. The thread of the host's getChunk.
     */
    virtual bool writeHostValuesInto(std::string& text, const PendingState::HostWrites& writes);
    /**
     * A host's write: the record's setParameter entry, and what the host wrote while a
     * state waited. As setParameter here; the engine writes it into a state it keeps
     * instead. Any thread.
     */
    virtual void hostSetsParameter(int32_t index, float value) { setParameter(index, value); }
    /** Sees a state text's parsed value before the engine applies it (UI thread); nothing here. */
    virtual void stateParsed(picojson::value& state) { (void)state; }
    /**
     * True when a parsed state object is one of the engine's own documents: one the host
     * sets that the engine cannot use is kept and given back (see KeptState). Any object here.
     */
    virtual bool isOwnState(const picojson::value& state)
    {
        (void)state;
        return true;
    }
    /** The channel of events sent with channel 255. */
    virtual uint8_t getDefaultMidiChannel() { return 0; }
    /** True when state chunks are zlib-compressed. */
    virtual bool usesStateCompression();

    // Services for the engine and its objects ------------------------------------------

    /** The data folder joined with a relative path; an empty path gives the folder itself. */
    std::string getDataFilePath(const std::string& relativePath);
    /**
     * The rate the host last asked for (hertz): the rate running, or one the engine
     * refused because its modules would pass their memory bound there (see
     * EngineMemoryBound), while the face plays silence (UI thread).
     */
    float getHostSampleRate() const noexcept { return hostSampleRate; }
    /** True while the face plays silence for a host rate the engine refused (any thread). */
    bool isSampleRateRefused() const noexcept { return sampleRateRefused.load(std::memory_order_acquire); }
    /**
     * Applies a host rate the engine refused once its modules fit there (a smaller state
     * loaded); nothing otherwise, and nothing said (UI thread). The modules grow before the
     * refusal is lifted: a block meanwhile plays silence instead of waiting for them.
     */
    void retryHostSampleRate();
    /** The same for a block size the engine refused (UI thread). */
    void retryHostBlockSize();
    /** Both retries, the rate first (a state the engine took: UI thread). */
    void retryRefusedPrepare();
    /** True while the host asks for a block size the engine refused (any thread). */
    bool isBlockSizeRefused() const noexcept { return blockSizeRefused.load(std::memory_order_acquire); }
    /** What the instance says while it holds, for its editor's band (see InstanceNotices). */
    InstanceNotices& getNotices() noexcept { return notices; }
    /** Sets the oversampling level (0 … 4; the engine then runs at 2^level times the host rate). */
    void setOversampling(int levels);
    int getOversampling() const noexcept { return oversampler.getLevel(); }
    float getOversamplingFactor() const noexcept { return oversamplingFactor; }
    /** Takes a tempo from elsewhere than the host's time info; a change raises the tempo mark and event. */
    void setHostTempo(float bpm);
    float getTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }
    float getInverseTempo() const noexcept { return inverseTempo.load(std::memory_order_relaxed); }
    /**
     * The tempo-changed mark: up from construction and after every tempo change, until
     * the engine lowers it. The instrument lowers it at the end of each of its control
     * ticks, so modules see it during exactly one tick after a change.
     */
    bool hasTempoChanged() const noexcept { return tempoChanged.load(std::memory_order_acquire); }
    /** Lowers the tempo-changed mark (the engine's control tick, audio thread). */
    void clearTempoChanged() noexcept { tempoChanged.store(false, std::memory_order_release); }
    /** Tells the host that a parameter changed inside the engine. */
    void automateHostParameter(int index, float value, bool onlyIfAutomatable);
    /** Schedules an event to the host (toHost) or to the engine's own MIDI input. */
    void sendMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, bool toHost);
    /** Applies a state published off the UI thread, if one waits (UI thread). */
    void applyPendingState();
    /** Asks the host to refresh its display when a state change asked for it (UI thread). */
    void flushDisplayUpdate();
    /** The host refreshes its display at the next idle or pending-state tick (any thread). */
    void requestDisplayUpdate() noexcept { displayUpdateNeeded.store(true, std::memory_order_release); }
    /** True while a state set off the UI thread waits to be applied. */
    bool hasPendingState() const noexcept { return pendingState.isPending(); }
    /**
     * While a state set off the UI thread waits: the host's value of parameter index as
     * that state restores it (or as the host wrote it since); false when none waits or
     * the state does not give the value. Any thread, no lock, no allocation.
     */
    bool pendingHostValue(int index, float& value) const noexcept
    {
        return index >= 0 && pendingState.readHostValue(static_cast<std::size_t>(index), value);
    }
    /** A host write while a state waits: made again once the state is applied (any thread). */
    void notePendingHostWrite(int index, float value) noexcept
    {
        if (index >= 0)
            pendingState.noteHostWrite(static_cast<std::size_t>(index), value);
    }
    /**
     * While a state the engine could not use is kept for the host (see KeptState): the
     * host value of parameter index it brings; false otherwise. Any thread, no lock, no
     * allocation.
     */
    bool keptHostValue(int index, float& value) const noexcept
    {
        return index >= 0 && keptState.hostValue(static_cast<std::size_t>(index), value);
    }
    /** True while a kept state stands for the instance (any thread). */
    bool keepsState() const noexcept { return keptState.stands(); }
    /**
     * True when the engine refused the last state a host set (it plays on as it was):
     * what a host that must not play another sound than the one it asked for checks (UI thread).
     */
    bool refusedLastHostState() const noexcept { return lastHostStateRefused.load(); }
    /** The instance has changed: the kept state no longer stands for it (any thread, no lock). */
    void releaseKeptState() noexcept { keptState.release(); }
    /**
     * While a kept state stands: a host write becomes its value there (and what the host
     * reads back), true; false otherwise. Any thread, no lock, no allocation.
     */
    bool noteKeptHostWrite(int index, float value) noexcept
    {
        return index >= 0 && keptState.noteHostWrite(static_cast<std::size_t>(index), value);
    }

    void setInputLevelScaling(float gain) noexcept { inputLevelScaling.store(gain, std::memory_order_relaxed); }
    void setOutputLevelScaling(float gain) noexcept { outputLevelScaling.store(gain, std::memory_order_relaxed); }
    float getInputLevelScaling() const noexcept { return inputLevelScaling.load(std::memory_order_relaxed); }
    float getOutputLevelScaling() const noexcept { return outputLevelScaling.load(std::memory_order_relaxed); }

    InternalPlugin* getEngine() const noexcept { return engine; }
    LocalEvents* getEvents() const noexcept { return events; }
    PluginDescription* getPluginDescription() const noexcept { return pluginDescription; }
    ParametersDescription* getParametersDescription() const noexcept { return parametersDescription; }
    /** "config.json" of the data folder; null when it could not be loaded. */
    Configuration* getConfiguration() const noexcept { return configuration; }
    MainTimer& getMainTimer() noexcept { return mainTimer; }
    GlobalEventsQueue& getGlobalEventsQueue() noexcept { return globalEventsQueue; }
    UiRunnableQueue& getUiQueue() noexcept { return uiQueue; }
    AudioRunnableQueue& getAudioQueue() noexcept { return audioQueue; }
    bool isClosed() const noexcept { return closed.load(std::memory_order_acquire); }
    bool isSuspended() const noexcept { return suspended; }
    bool isDestroying() const noexcept { return destroying; }
    bool isHostAaxWrapper() const noexcept { return hostIsAaxWrapper; }
    bool hostSendsTimeInfo() const noexcept { return hostHasTimeInfo; }
    /** True while the display refresh waits for the next idle or pending-state tick. */
    bool isDisplayUpdateNeeded() const noexcept { return displayUpdateNeeded.load(std::memory_order_acquire); }

protected:
    /** Installs the engine (the engine shell does it once its instrument exists). */
    void setEngine(InternalPlugin* newEngine);

    /** The number of programs the host lists, when another than the description's decides it. */
    void announcePrograms(int32_t count) noexcept
    {
        numPrograms = count;
        cEffect.numPrograms = count;
    }

    /** Drops a state still waiting (UI thread, not while it is being applied). */
    void cancelPendingState();

    /** The instance took a state or a preset: a refusal or a silenced block said before no longer stands (UI thread).
     */
    void noteStateTaken();

    /** The editor's extra notifications, when the editor has them. */
    VstEditorHooks* editorHooks() const noexcept;

    InternalPlugin* engine = nullptr;
    LocalEvents* events = nullptr;
    ParametersDescription* parametersDescription = nullptr;
    PluginDescription* pluginDescription = nullptr;

private:
    static VstPluginTiming timingOf(const VstPlugin& plugin);
    static const VstTimeInfo* hostTimeOf(VstPlugin& plugin, int32_t filter);

    void chooseUiScale();
    void subscribeToHub();
    void changeTempo(float bpm);
    void scheduleNoteOn(uint8_t note, uint8_t velocity, uint8_t channel, bool toHost);
    void scheduleControlChange(uint8_t controller, uint8_t value, uint8_t channel, bool toHost);
    void schedulePitchBend(float value, uint8_t channel, bool toHost);
    IMidiEventsGenerator* generatorFor(bool toHost) const noexcept;
    // A state the host set, applied; one of the engine's own that it cannot use is kept.
    bool applyHostState(const std::string& text);
    // The same, without what the instance says of it.
    bool takeHostState(const std::string& text);
    // What getChunk hands out of the engine's own: its state text, or the placeholder.
    std::string ownStateText();
    // Bytes the host gave that the hosting application could not read: refused and kept.
    void keepRefusedHostState(std::string bytes);
    // An engine that plays on as it was says so, once per state.
    void tellStateKept();
    void resizeBlockBuffers();
    // The rate applied: the engine and its modules follow it (UI thread).
    void applySampleRate(float rate);
    // The block size applied: the buffers and the engine follow it (UI thread).
    void applyBlockSize(int32_t size);
    // Says message for as long as what it tells holds: in the editor's band, once on
    // standard error by this instance, and with asAlert as the alert a host may show (UI thread).
    void tellStanding(InstanceNotices::Kind kind, const std::string& message, bool asAlert);
    // A block the audio thread passed as silence is said (UI thread).
    void tellOfSilencedBlock();
    // The band's word on a host rate below the lowest the engine plays at (UI thread).
    void tellOfSampleRate();
    // A block that would hand the host a sample out of bounds goes as silence, and the
    // engine's sound and the oversampler's are cleared (audio thread, audio mutex held).
    void silenceOutOfBoundsBlock(float** outputs, int numOutputs, int frames) noexcept;
    // The engine's sound and the oversampler's state cleared (audio mutex held).
    void clearSound() noexcept;
    // The engine's reason when its modules would pass their bound at the host rate rate
    // with blocks of frames frames; empty when they fit or the engine has no bound.
    std::string refusePrepare(float rate, int32_t frames, const std::string& condition);
    // What the block buffers take for blocks of frames frames (input, output and spares).
    double blockBufferBytes(int32_t frames) const noexcept;
    bool pendingStateTick(void*& userData);
    void writeSilence(float** outputs, int numOutputs, int frames) noexcept;
    void dropHostEvents() noexcept;
    float** prepareEngineInputs(float** inputs, float** outputs, int numInputs, int numOutputs, int frames) noexcept;
    void readHostTime();
    void gatherGeneratedMidi();
    void decimateOutputs(float** outputs, int numOutputs, int frames) noexcept;
    float** engineChannelsOf(float** channels, int count, std::vector<float*>& padded, int firstSpare,
                             int frames) noexcept;

    MainTimer mainTimer;
    GlobalEventsQueue globalEventsQueue;
    float oversamplingFactor = 1.0f;
    float inverseOversamplingFactor = 1.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    bool hostIsAaxWrapper = false;
    std::atomic<bool> closed{false};
    std::mutex audioMutex;
    std::atomic<float> tempo{120.0f};
    std::atomic<float> inverseTempo{1.0f / 120.0f};
    std::atomic<bool> tempoChanged{true};
    bool hostHasTimeInfo = false;
    MidiEventsAggregator midiAggregator;
    std::unique_ptr<MidiEventsGenerator> midiOutGenerator;
    std::unique_ptr<MidiEventsGenerator> engineMidiGenerator;
    // MIDI made off the audio thread waits here for the next block: each generator
    // then has the audio thread as its only producer.
    std::unique_ptr<MidiHandOffQueue> midiOutHandOff;
    std::unique_ptr<MidiHandOffQueue> engineMidiHandOff;
    VuMeterProvider outputVuMeter;
    VuMeterProvider inputVuMeter;
    std::chrono::steady_clock::time_point lastChunkTime{};
    std::string chunkText;
    PendingState pendingState;
    KeptState keptState;
    // Written where a host sets states (its UI thread or, for a refused one, any thread), read by its reports.
    std::atomic<bool> lastHostStateRefused{false};
    bool destroying = false;
    bool minimal = false;
    UiRunnableQueue uiQueue;
    AudioRunnableQueue audioQueue;
    std::atomic<float> inputLevelScaling{1.0f};
    std::atomic<float> outputLevelScaling{1.0f};
    MainTimer::CallID idleCall;
    MainTimer::CallID uiQueueDrainCall;
    MainTimer::CallID pendingStateCall;
    bool suspended = false;
    std::atomic<bool> displayUpdateNeeded{false};
    picoevents::Event<bool>* midiActivityEvent = nullptr;
    std::atomic<bool> midiReceived{false};
    bool midiActivityReported = false;
    // Written by setSampleRate on the UI thread, read at the top of every block.
    std::atomic<bool> sampleRateTooLow{false};
    std::atomic<bool> sampleRateRefused{false};
    float hostSampleRate = 44100.0f;
    // The block size the engine refused last, said once; 0 when none is refused. The flag
    // beside it tells the audio thread, which then never waits for the buffers to grow.
    int32_t refusedBlockSize = 0;
    std::atomic<bool> blockSizeRefused{false};
    InstanceNotices notices;
    Configuration* configuration = nullptr;
    std::unique_ptr<IBlockSizeBuffers> inputBuffers;
    std::unique_ptr<IBlockSizeBuffers> outputBuffers;
    // The engine reads and writes two channels whatever the description announces: a
    // side the host gives fewer (or null) channels gets spares, silent going in and
    // thrown away coming out. The pointer arrays are sized with the buffers.
    std::unique_ptr<IBlockSizeBuffers> spareChannels;
    std::vector<float*> paddedInputs;
    std::vector<float*> paddedOutputs;
    Dsp::Oversampler oversampler;
};

} // namespace Tamber
