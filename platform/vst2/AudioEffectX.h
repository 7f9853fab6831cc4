#pragma once

#include "platform/vst2/AudioEffect.h"

// The extended effect: MIDI events, pin and speaker queries, names and
// capabilities, and the host services an effect asks for while it runs (time
// info, edit gestures, events sent to the host).
class AudioEffectX : public AudioEffect
{
public:
    using AudioEffect::AudioEffect;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // Extended operations the host reaches through the dispatcher -------------------

    /** effProcessEvents: the events of the next processed block. */
    virtual int32_t processEvents(VstEvents* events);
    /** effCanBeAutomated. */
    virtual bool canParameterBeAutomated(int32_t index);
    /** effGetProgramNameIndexed: the name of any program, without selecting it. */
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
    /** effGetInputProperties: false leaves the record untouched. */
    virtual bool getInputProperties(int32_t index, VstPinProperties* properties);
    /** effGetOutputProperties: false leaves the record untouched. */
    virtual bool getOutputProperties(int32_t index, VstPinProperties* properties);
    /** effGetPlugCategory: a synth by its flag, else unknown. */
    virtual int32_t getPlugCategory();
    /** effSetSpeakerArrangement: true when the effect takes the layouts. */
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output);
    /** effGetSpeakerArrangement: points both at the effect's layouts, or null. */
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
    /** effSetBypass: true when the effect bypasses itself. */
    virtual bool setBypass(bool onOff);
    /** effGetEffectName: at most kVstMaxEffectNameLen bytes. */
    virtual bool getEffectName(char* name);
    /** effGetVendorString: at most kVstMaxVendorStrLen bytes. */
    virtual bool getVendorString(char* text);
    /** effGetProductString: at most kVstMaxProductStrLen bytes. */
    virtual bool getProductString(char* text);
    /** effGetVendorVersion. */
    virtual int32_t getVendorVersion();
    /** effVendorSpecific. */
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);
    /** effCanDo: 1 yes, -1 no, 0 don't know. */
    virtual int32_t canDo(char* text);
    /** effGetTailSize: samples of sound after the input stops; 0 means the default. */
    virtual int32_t getTailSize();
    /** effStartProcess. */
    virtual int32_t startProcess();
    /** effStopProcess. */
    virtual int32_t stopProcess();
    /** effSetProcessPrecision: VstProcessPrecision. */
    virtual bool setProcessPrecision(int32_t precision);

    // Host services ------------------------------------------------------------------

    /** Starts an edit gesture on a parameter (audioMasterBeginEdit). */
    virtual bool beginEdit(int32_t index);
    /** Ends an edit gesture on a parameter (audioMasterEndEdit). */
    virtual bool endEdit(int32_t index);
    /** The host's transport for the current block, or null (audioMasterGetTime). */
    VstTimeInfo* getTimeInfo(int32_t filter);
    /** Hands events to the host (audioMasterProcessEvents). */
    bool sendVstEventsToHost(VstEvents* events);
    /** Tells the host the effect wants MIDI (audioMasterWantMidi). */
    void wantEvents(int32_t filter = 1);
    /** Latency or channel counts changed (audioMasterIOChanged). */
    bool ioChanged();
    /** Asks the host to resize the editor window (audioMasterSizeWindow). */
    bool sizeWindow(int32_t width, int32_t height);
    /** Asks the host for its sample rate and remembers it (audioMasterGetSampleRate). */
    double updateSampleRate();
    /** Asks the host for its block size and remembers it (audioMasterGetBlockSize). */
    int32_t updateBlockSize();
    /** VstProcessLevels of the calling thread (audioMasterGetCurrentProcessLevel). */
    int32_t getCurrentProcessLevel();
    /** audioMasterGetAutomationState. */
    int32_t getAutomationState();
    /** The host's vendor text (audioMasterGetVendorString); text must hold kVstMaxVendorStrLen bytes. */
    bool getHostVendorString(char* text);
    /** The host's product text (audioMasterGetProductString); text must hold kVstMaxProductStrLen bytes. */
    bool getHostProductString(char* text);
    /** audioMasterGetVendorVersion. */
    int32_t getHostVendorVersion();
    /** The host's vendor-specific call (audioMasterVendorSpecific) with the four values as they are; 0 without a host.
     */
    intptr_t hostVendorSpecific(intptr_t lArg1, intptr_t lArg2, void* ptrArg, float floatArg);
    /** 1 when the host can do the named thing (audioMasterCanDo). */
    int32_t canHostDo(char* text);
    /** Asks the host to re-read names, programs and parameter texts (audioMasterUpdateDisplay). */
    virtual bool updateDisplay();
};
