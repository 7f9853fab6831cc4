#pragma once

#include "platform/vst2/AEffEditor.h"
#include "platform/vst2/Vst2Abi.h"

// The effect side of the VST2 ABI: owns the AEffect record a host holds, turns the
// host's opcodes into virtual operations, and wraps the host callback. A concrete
// effect overrides what it supports; everything else answers the ABI's neutral
// value. The object must live on the heap: effClose ends its life.
class AudioEffect
{
public:
    /** The id of an effect that sets none of its own. */
    static constexpr int32_t unnamedId = vstFourCharCode('N', 'o', 'E', 'f');

    AudioEffect(audioMasterCallback host, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    /** Handles one host opcode; effClose closes and deletes the effect. */
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Life cycle ----------------------------------------------------------------

    /** effOpen: the host has finished setting the effect up. */
    virtual void open() {}
    /** effClose, before the effect is deleted. */
    virtual void close() {}
    /** effMainsChanged 0: processing stops. */
    virtual void suspend() {}
    /** effMainsChanged 1: processing is about to start. */
    virtual void resume() {}
    /** effSetSampleRate: remembers the rate. */
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    /** effSetBlockSize: remembers the largest block the host will send. */
    virtual void setBlockSize(int32_t frames) { blockSize = frames; }

    // Processing ------------------------------------------------------------------

    /** Replacing float process: outputs are overwritten. */
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) noexcept = 0;
    /** Replacing double process; announced only with effFlagsCanDoubleReplacing. */
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) noexcept;
    /** The obsolete accumulating process; does nothing. */
    virtual void process(float** inputs, float** outputs, int32_t frames) noexcept;

    // Parameters --------------------------------------------------------------------

    /** The host sets a normalised parameter value. */
    virtual void setParameter(int32_t index, float value);
    /** The normalised value of a parameter. */
    virtual float getParameter(int32_t index);
    /** Sets a parameter and tells the host it changed (audioMasterAutomate). */
    virtual void setParameterAutomated(int32_t index, float value);
    /** effGetParamLabel: unit text, at most kVstMaxParamStrLen bytes. */
    virtual void getParameterLabel(int32_t index, char* label);
    /** effGetParamDisplay: value text, at most kVstMaxParamStrLen bytes. */
    virtual void getParameterDisplay(int32_t index, char* text);
    /** effGetParamName: parameter name, at most kVstMaxParamStrLen bytes. */
    virtual void getParameterName(int32_t index, char* text);

    // Programs ------------------------------------------------------------------------

    /** effGetProgram. */
    virtual int32_t getProgram() { return curProgram; }
    /** effSetProgram, only for programs below the program count. */
    virtual void setProgram(int32_t program) { curProgram = program; }
    /** effSetProgramName. */
    virtual void setProgramName(char* name);
    /** effGetProgramName: at most kVstMaxProgNameLen bytes. */
    virtual void getProgramName(char* name);

    // State -----------------------------------------------------------------------------

    /** effGetChunk: points data at the state and answers its size in bytes. */
    virtual int32_t getChunk(void** data, bool isPreset);
    /** effSetChunk: applies a state. */
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset);

    // Set-up of the AEffect record ---------------------------------------------------

    void setUniqueID(int32_t id) noexcept { cEffect.uniqueID = id; }
    void setNumInputs(int32_t inputs) noexcept { cEffect.numInputs = inputs; }
    void setNumOutputs(int32_t outputs) noexcept { cEffect.numOutputs = outputs; }
    void setInitialDelay(int32_t delay) noexcept { cEffect.initialDelay = delay; }
    void setVersion(int32_t version) noexcept { cEffect.version = version; }
    void canProcessReplacing(bool state = true) noexcept { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) noexcept { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) noexcept { setFlag(effFlagsProgramChunks, state); }
    void isSynth(bool state = true) noexcept { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) noexcept { setFlag(effFlagsNoSoundInStop, state); }

    /** Installs the editor (owned; deleted with the effect) and announces it to the host. */
    virtual void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const noexcept { return editor; }

    /** The record the host holds. */
    AEffect* getAeffect() noexcept { return &cEffect; }

    float getSampleRate() const noexcept { return sampleRate; }
    int32_t getBlockSize() const noexcept { return blockSize; }
    int32_t getNumPrograms() const noexcept { return numPrograms; }
    int32_t getNumParams() const noexcept { return numParams; }

    // Host callback wrappers ------------------------------------------------------------

    /** The host's ABI version (audioMasterVersion); 1 without a host. */
    int32_t getMasterVersion();
    /** The id of the shell plug-in being created (audioMasterCurrentId). */
    int32_t getCurrentUniqueId();
    /** Gives the host an idle slice (audioMasterIdle). */
    void masterIdle();

    /** The effect that owns a record, or null for a record that is not ours. */
    static AudioEffect* fromAeffect(AEffect* effect) noexcept;

protected:
    /** Sends one opcode to the host; 0 without a host. */
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    void setFlag(int32_t flag, bool state) noexcept;

    audioMasterCallback audioMaster = nullptr;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    int32_t curProgram = 0;
    AEffect cEffect{};
};
