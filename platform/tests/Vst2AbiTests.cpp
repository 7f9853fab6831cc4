#include "platform/vst2/AudioEffectX.h"
#include "platform/vst2/VendorRequests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Layout --------------------------------------------------------------------------

TEST(Vst2Abi, RecordsHaveTheClassic64BitLayout)
{
    EXPECT_EQ(sizeof(VstMidiEvent), 32u);
    EXPECT_EQ(sizeof(VstEvent), 32u);
    EXPECT_EQ(sizeof(VstMidiSysexEvent), 48u);
    EXPECT_EQ(sizeof(VstEvents), 32u);
    EXPECT_EQ(sizeof(VstTimeInfo), 88u);
    EXPECT_EQ(sizeof(VstPinProperties), 128u);
    EXPECT_EQ(sizeof(ERect), 8u);
    EXPECT_EQ(sizeof(AEffect), 192u);
    EXPECT_EQ(offsetof(AEffect, processReplacing), 120u);
    EXPECT_EQ(offsetof(VstMidiEvent, midiData), 24u);
    EXPECT_EQ(offsetof(VstMidiSysexEvent, dumpBytes), 16u);
}

TEST(Vst2Abi, FourCharacterCodesAreBigEndian)
{
    EXPECT_EQ(kEffectMagic, 0x56737450);
    EXPECT_EQ(vstFourCharCode('s', 't', 'C', 'A'), 0x73744341);
    EXPECT_EQ(vstFourCharCode('W', 'h', 'e', 'e'), 0x57686565);
}

// Hosts and the engine must agree on every number, so check the ones the
// adapter and the engine exchange against the published values.
TEST(Vst2Abi, OpcodeAndFlagNumbersAreThePublishedOnes)
{
    struct Row
    {
        int32_t actual;
        int32_t published;
        const char* name;
    };
    const Row rows[] = {
        {effOpen, 0, "effOpen"},
        {effClose, 1, "effClose"},
        {effSetProgram, 2, "effSetProgram"},
        {effGetProgram, 3, "effGetProgram"},
        {effSetProgramName, 4, "effSetProgramName"},
        {effGetProgramName, 5, "effGetProgramName"},
        {effGetParamLabel, 6, "effGetParamLabel"},
        {effGetParamDisplay, 7, "effGetParamDisplay"},
        {effGetParamName, 8, "effGetParamName"},
        {effSetSampleRate, 10, "effSetSampleRate"},
        {effSetBlockSize, 11, "effSetBlockSize"},
        {effMainsChanged, 12, "effMainsChanged"},
        {effEditGetRect, 13, "effEditGetRect"},
        {effEditOpen, 14, "effEditOpen"},
        {effEditClose, 15, "effEditClose"},
        {effEditIdle, 19, "effEditIdle"},
        {effEditTop, 20, "effEditTop"},
        {effIdentify, 22, "effIdentify"},
        {effGetChunk, 23, "effGetChunk"},
        {effSetChunk, 24, "effSetChunk"},
        {effProcessEvents, 25, "effProcessEvents"},
        {effCanBeAutomated, 26, "effCanBeAutomated"},
        {effGetProgramNameIndexed, 29, "effGetProgramNameIndexed"},
        {effConnectInput, 31, "effConnectInput"},
        {effConnectOutput, 32, "effConnectOutput"},
        {effGetInputProperties, 33, "effGetInputProperties"},
        {effGetOutputProperties, 34, "effGetOutputProperties"},
        {effGetPlugCategory, 35, "effGetPlugCategory"},
        {effSetSpeakerArrangement, 42, "effSetSpeakerArrangement"},
        {effSetBypass, 44, "effSetBypass"},
        {effGetEffectName, 45, "effGetEffectName"},
        {effGetVendorString, 47, "effGetVendorString"},
        {effGetProductString, 48, "effGetProductString"},
        {effGetVendorVersion, 49, "effGetVendorVersion"},
        {effVendorSpecific, 50, "effVendorSpecific"},
        {effCanDo, 51, "effCanDo"},
        {effGetTailSize, 52, "effGetTailSize"},
        {effIdle, 53, "effIdle"},
        {effKeysRequired, 57, "effKeysRequired"},
        {effGetSpeakerArrangement, 69, "effGetSpeakerArrangement"},
        {effStartProcess, 71, "effStartProcess"},
        {effStopProcess, 72, "effStopProcess"},
        {effSetProcessPrecision, 77, "effSetProcessPrecision"},
        {audioMasterAutomate, 0, "audioMasterAutomate"},
        {audioMasterVersion, 1, "audioMasterVersion"},
        {audioMasterIdle, 3, "audioMasterIdle"},
        {audioMasterPinConnected, 4, "audioMasterPinConnected"},
        {audioMasterWantMidi, 6, "audioMasterWantMidi"},
        {audioMasterGetTime, 7, "audioMasterGetTime"},
        {audioMasterProcessEvents, 8, "audioMasterProcessEvents"},
        {audioMasterIOChanged, 13, "audioMasterIOChanged"},
        {audioMasterNeedIdle, 14, "audioMasterNeedIdle"},
        {audioMasterSizeWindow, 15, "audioMasterSizeWindow"},
        {audioMasterGetSampleRate, 16, "audioMasterGetSampleRate"},
        {audioMasterGetBlockSize, 17, "audioMasterGetBlockSize"},
        {audioMasterGetCurrentProcessLevel, 23, "audioMasterGetCurrentProcessLevel"},
        {audioMasterGetAutomationState, 24, "audioMasterGetAutomationState"},
        {audioMasterGetVendorString, 32, "audioMasterGetVendorString"},
        {audioMasterGetProductString, 33, "audioMasterGetProductString"},
        {audioMasterGetVendorVersion, 34, "audioMasterGetVendorVersion"},
        {audioMasterCanDo, 37, "audioMasterCanDo"},
        {audioMasterGetDirectory, 41, "audioMasterGetDirectory"},
        {audioMasterUpdateDisplay, 42, "audioMasterUpdateDisplay"},
        {audioMasterBeginEdit, 43, "audioMasterBeginEdit"},
        {audioMasterEndEdit, 44, "audioMasterEndEdit"},
        {effFlagsHasEditor, 0x1, "effFlagsHasEditor"},
        {effFlagsCanReplacing, 0x10, "effFlagsCanReplacing"},
        {effFlagsProgramChunks, 0x20, "effFlagsProgramChunks"},
        {effFlagsIsSynth, 0x100, "effFlagsIsSynth"},
        {effFlagsNoSoundInStop, 0x200, "effFlagsNoSoundInStop"},
        {effFlagsCanDoubleReplacing, 0x1000, "effFlagsCanDoubleReplacing"},
        {kVstNanosValid | kVstAutomationWriting | kVstAutomationReading, 0x1C0, "prepared time-info flags"},
        {kVstTransportChanged, 1, "kVstTransportChanged"},
        {kVstTransportPlaying, 2, "kVstTransportPlaying"},
        {kVstTransportCycleActive, 4, "kVstTransportCycleActive"},
        {kVstTransportRecording, 8, "kVstTransportRecording"},
        {kVstPpqPosValid, 0x200, "kVstPpqPosValid"},
        {kVstTempoValid, 0x400, "kVstTempoValid"},
        {kVstBarsValid, 0x800, "kVstBarsValid"},
        {kVstCyclePosValid, 0x1000, "kVstCyclePosValid"},
        {kVstTimeSigValid, 0x2000, "kVstTimeSigValid"},
        {kVstSmpteValid, 0x4000, "kVstSmpteValid"},
        {kVstPinIsActive | kVstPinIsStereo, 3, "active stereo pin"},
        {kVstPinUseSpeaker, 4, "kVstPinUseSpeaker"},
        {kVstMidiType, 1, "kVstMidiType"},
        {kVstSysExType, 6, "kVstSysExType"},
        {kVstMidiEventIsRealtime, 1, "kVstMidiEventIsRealtime"},
        {kPlugCategShell, 10, "kPlugCategShell"},
        {kVstMaxProgNameLen, 24, "kVstMaxProgNameLen"},
        {kVstMaxParamStrLen, 8, "kVstMaxParamStrLen"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.published) << row.name;
}

// A recording host -------------------------------------------------------------------

struct HostCall
{
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
};

std::vector<HostCall> hostCalls;
intptr_t hostAnswer = 0;
VstTimeInfo hostTime{};

intptr_t recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    hostCalls.push_back({opcode, index, value, ptr, opt});
    if (opcode == audioMasterGetTime)
        return reinterpret_cast<intptr_t>(&hostTime);
    if (opcode == audioMasterGetVendorString && ptr != nullptr)
    {
        // A careless host that fills the whole buffer without a terminator.
        std::memset(ptr, 'x', kVstMaxVendorStrLen);
        return 1;
    }
    return hostAnswer;
}

// An effect that logs which virtual operation each opcode reached.
class LoggingEffect : public AudioEffectX
{
public:
    explicit LoggingEffect(bool* destroyed = nullptr) : AudioEffectX(&recordingHost, 3, 4), destroyed(destroyed) {}
    ~LoggingEffect() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    std::string log;
    float parameters[4] = {};
    char chunk[4] = {'a', 'b', 'c', 'd'};

    void open() override { log += "open;"; }
    void close() override { log += "close;"; }
    void suspend() override { log += "suspend;"; }
    void resume() override { log += "resume;"; }
    void setSampleRate(float rate) override
    {
        AudioEffectX::setSampleRate(rate);
        log += "rate " + std::to_string(static_cast<int>(rate)) + ";";
    }
    void setBlockSize(int32_t frames) override
    {
        AudioEffectX::setBlockSize(frames);
        log += "block " + std::to_string(frames) + ";";
    }
    void processReplacing(float** inputs, float** outputs, int32_t frames) noexcept override
    {
        for (int32_t i = 0; i < frames; ++i)
            outputs[0][i] = inputs[0][i] * 2.0f;
        log += "process;";
    }
    void setParameter(int32_t index, float value) override
    {
        parameters[index] = value;
        log += "set " + std::to_string(index) + ";";
    }
    float getParameter(int32_t index) override { return parameters[index]; }
    void setProgram(int32_t program) override
    {
        AudioEffectX::setProgram(program);
        log += "program " + std::to_string(program) + ";";
    }
    void getParameterDisplay(int32_t index, char* text) override
    {
        std::snprintf(text, kVstMaxParamStrLen, "d%d", index);
    }
    int32_t getChunk(void** data, bool isPreset) override
    {
        *data = chunk;
        log += isPreset ? "get preset;" : "get bank;";
        return 4;
    }
    int32_t setChunk(void*, int32_t byteSize, bool isPreset) override
    {
        log += std::string(isPreset ? "set preset " : "set bank ") + std::to_string(byteSize) + ";";
        return 0;
    }
    int32_t processEvents(VstEvents* events) override
    {
        log += "events " + std::to_string(events->numEvents) + ";";
        return 0;
    }
    bool canParameterBeAutomated(int32_t index) override { return index != 2; }
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override
    {
        if (index > 1)
            return false;
        std::snprintf(properties->label, kVstMaxLabelLen, "Out%d", index + 1);
        properties->flags = index == 0 ? kVstPinIsActive | kVstPinIsStereo : kVstPinIsActive;
        return true;
    }
    int32_t canDo(char* text) override { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }
    intptr_t vendorSpecific(int32_t index, intptr_t value, void*, float opt) override
    {
        return index == vstFourCharCode('s', 't', 'C', 'A') && value == vstFourCharCode('W', 'h', 'e', 'e')
                   ? static_cast<intptr_t>(opt * 10)
                   : 0;
    }
    bool setBypass(bool onOff) override
    {
        log += onOff ? "bypass on;" : "bypass off;";
        return true;
    }
    int32_t startProcess() override
    {
        log += "start;";
        return 0;
    }
    int32_t stopProcess() override
    {
        log += "stop;";
        return 0;
    }

private:
    bool* destroyed;
};

class Vst2EffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hostCalls.clear();
        hostAnswer = 0;
        effect = new LoggingEffect(&destroyed);
        record = effect->getAeffect();
    }
    void TearDown() override
    {
        if (!destroyed)
            delete effect;
    }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    bool destroyed = false;
    LoggingEffect* effect = nullptr;
    AEffect* record = nullptr;
};

TEST_F(Vst2EffectTest, TheRecordAHostReceivesIsLiveAndLeadsBackToTheEffect)
{
    EXPECT_EQ(record->magic, kEffectMagic);
    EXPECT_EQ(AudioEffect::fromAeffect(record), effect);
    EXPECT_EQ(record->numPrograms, 3);
    EXPECT_EQ(record->numParams, 4);
    EXPECT_NE(record->dispatcher, nullptr);
    EXPECT_NE(record->processReplacing, nullptr);
    EXPECT_NE(record->processDoubleReplacing, nullptr);
    EXPECT_NE(record->process, nullptr);

    effect->setUniqueID(vstFourCharCode('a', 'b', 'c', 'd'));
    effect->setNumInputs(2);
    effect->setNumOutputs(2);
    effect->isSynth();
    effect->noTail();
    effect->canProcessReplacing();
    effect->programsAreChunks();
    EXPECT_EQ(record->uniqueID, 0x61626364);
    EXPECT_EQ(record->numInputs, 2);
    EXPECT_EQ(record->flags, effFlagsIsSynth | effFlagsNoSoundInStop | effFlagsCanReplacing | effFlagsProgramChunks);
    effect->noTail(false);
    EXPECT_EQ(record->flags & effFlagsNoSoundInStop, 0);
}

TEST_F(Vst2EffectTest, OpcodesReachTheirVirtualOperations)
{
    VstEvents events{};
    events.numEvents = 2;
    struct Row
    {
        int32_t opcode;
        int32_t index;
        intptr_t value;
        void* ptr;
        float opt;
        const char* expectedLog;
        intptr_t expectedResult;
    };
    const Row rows[] = {
        {effOpen, 0, 0, nullptr, 0, "open;", 0},
        {effSetSampleRate, 0, 0, nullptr, 48000.0f, "rate 48000;", 0},
        {effSetBlockSize, 0, 512, nullptr, 0, "block 512;", 0},
        {effMainsChanged, 0, 1, nullptr, 0, "resume;", 0},
        {effMainsChanged, 0, 0, nullptr, 0, "suspend;", 0},
        {effSetProgram, 0, 2, nullptr, 0, "program 2;", 0},
        {effSetProgram, 0, 3, nullptr, 0, "", 0}, // beyond the program count
        {effSetChunk, 1, 7, nullptr, 0, "set preset 7;", 0},
        {effSetChunk, 0, 9, nullptr, 0, "set bank 9;", 0},
        {effProcessEvents, 0, 0, &events, 0, "events 2;", 0},
        {effSetBypass, 0, 1, nullptr, 0, "bypass on;", 1},
        {effStartProcess, 0, 0, nullptr, 0, "start;", 0},
        {effStopProcess, 0, 0, nullptr, 0, "stop;", 0},
        {effIdentify, 0, 0, nullptr, 0, "", vstFourCharCode('N', 'v', 'E', 'f')},
        {effCanBeAutomated, 1, 0, nullptr, 0, "", 1},
        {effCanBeAutomated, 2, 0, nullptr, 0, "", 0},
        {effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0, "", 1},
        {effCanDo, 0, 0, const_cast<char*>("bypass"), 0, "", 0},
        {effVendorSpecific, vstFourCharCode('s', 't', 'C', 'A'), vstFourCharCode('W', 'h', 'e', 'e'), nullptr, 0.5f, "",
         5},
        {effGetProgram, 0, 0, nullptr, 0, "", 2},
        {effGetTailSize, 0, 0, nullptr, 0, "", 0},
        {effKeysRequired, 0, 0, nullptr, 0, "", 0},
        {effIdle, 0, 0, nullptr, 0, "", 0},
        {effEditOpen, 0, 0, nullptr, 0, "", 0}, // no editor installed
    };
    for (const Row& row : rows)
    {
        effect->log.clear();
        EXPECT_EQ(dispatch(row.opcode, row.index, row.value, row.ptr, row.opt), row.expectedResult)
            << "opcode " << row.opcode;
        EXPECT_EQ(effect->log, row.expectedLog) << "opcode " << row.opcode;
    }
    EXPECT_EQ(effect->getSampleRate(), 48000.0f);
    EXPECT_EQ(effect->getBlockSize(), 512);
}

TEST_F(Vst2EffectTest, TextsAndRecordsAreWrittenIntoTheHostsBuffers)
{
    char text[256];
    std::memset(text, '?', sizeof text);
    dispatch(effGetParamDisplay, 3, 0, text);
    EXPECT_STREQ(text, "d3");
    std::memset(text, '?', sizeof text);
    dispatch(effGetParamName, 0, 0, text); // not overridden: the empty text
    EXPECT_STREQ(text, "");

    VstPinProperties pin{};
    EXPECT_EQ(dispatch(effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out1");
    EXPECT_EQ(pin.flags, 3);
    VstPinProperties untouched{};
    untouched.flags = 77;
    EXPECT_EQ(dispatch(effGetOutputProperties, 2, 0, &untouched), 0);
    EXPECT_EQ(untouched.flags, 77);
    EXPECT_EQ(dispatch(effGetInputProperties, 0, 0, &pin), 0);

    void* data = nullptr;
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 4);
    EXPECT_EQ(data, effect->chunk);
    EXPECT_EQ(effect->log, "get bank;");

    VstSpeakerArrangement arrangement{};
    VstSpeakerArrangement* input = &arrangement;
    VstSpeakerArrangement* output = &arrangement;
    EXPECT_EQ(dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

TEST_F(Vst2EffectTest, EntryPointsOfTheRecordReachTheEffect)
{
    record->setParameter(record, 1, 0.75f);
    EXPECT_EQ(effect->parameters[1], 0.75f);
    EXPECT_EQ(record->getParameter(record, 1), 0.75f);

    float in[3] = {1.0f, 2.0f, 3.0f};
    float out[3] = {};
    float* inputs[] = {in};
    float* outputs[] = {out};
    record->processReplacing(record, inputs, outputs, 3);
    EXPECT_EQ(out[2], 6.0f);
}

TEST_F(Vst2EffectTest, CloseClosesAndDeletesTheEffect)
{
    EXPECT_EQ(dispatch(effClose), 1);
    EXPECT_TRUE(destroyed);
}

TEST_F(Vst2EffectTest, HostServicesSendTheirOpcodes)
{
    effect->setParameterAutomated(2, 0.25f);
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(effect->parameters[2], 0.25f) << "the value is stored before the host hears of it";
    EXPECT_EQ(hostCalls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(hostCalls[0].index, 2);
    EXPECT_EQ(hostCalls[0].opt, 0.25f);

    hostCalls.clear();
    hostAnswer = 1;
    VstEvents events{};
    char canDoText[] = "sendVstTimeInfo";
    EXPECT_TRUE(effect->beginEdit(5));
    EXPECT_TRUE(effect->endEdit(5));
    EXPECT_TRUE(effect->sendVstEventsToHost(&events));
    effect->wantEvents();
    EXPECT_EQ(effect->canHostDo(canDoText), 1);
    EXPECT_TRUE(effect->updateDisplay());
    EXPECT_EQ(effect->getTimeInfo(kVstTempoValid), &hostTime);

    const std::vector<int32_t> expected = {audioMasterBeginEdit, audioMasterEndEdit, audioMasterProcessEvents,
                                           audioMasterWantMidi,  audioMasterCanDo,   audioMasterUpdateDisplay,
                                           audioMasterGetTime};
    ASSERT_EQ(hostCalls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(hostCalls[i].opcode, expected[i]) << i;
    EXPECT_EQ(hostCalls[0].index, 5);
    EXPECT_EQ(hostCalls[2].ptr, &events);
    EXPECT_EQ(hostCalls[3].value, 1);
    EXPECT_EQ(hostCalls[4].ptr, canDoText);
    EXPECT_EQ(hostCalls[6].value, kVstTempoValid);
}

TEST_F(Vst2EffectTest, TheVendorCallHandsItsFourValuesToTheHostAndAnswersTheHostsResult)
{
    hostCalls.clear();
    using namespace Platform::VendorRequests;
    hostAnswer = answerCode;
    char text[] = "{}";
    EXPECT_EQ(effect->hostVendorSpecific(requestCode, applySettingsSelector, text, 0.0f), answerCode);
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].opcode, 35);
    EXPECT_EQ(hostCalls[0].index, requestCode);
    EXPECT_EQ(hostCalls[0].value, vstFourCharCode('z', 'n', 't', '5'));
    EXPECT_EQ(hostCalls[0].ptr, text);
    EXPECT_EQ(hostCalls[0].opt, 0.0f);
}

TEST_F(Vst2EffectTest, AHostTextWithoutTerminatorIsCutAtTheBuffersEnd)
{
    char vendor[kVstMaxVendorStrLen];
    EXPECT_TRUE(effect->getHostVendorString(vendor));
    EXPECT_EQ(std::strlen(vendor), static_cast<std::size_t>(kVstMaxVendorStrLen - 1));
}

TEST(Vst2Effect, WithoutAHostTheServicesAnswerNeutrally)
{
    class Silent : public AudioEffectX
    {
    public:
        Silent() : AudioEffectX(nullptr, 0, 0) {}
        void processReplacing(float**, float**, int32_t) noexcept override {}
    };
    Silent effect;
    EXPECT_EQ(effect.getMasterVersion(), 1);
    EXPECT_EQ(effect.getTimeInfo(0), nullptr);
    EXPECT_FALSE(effect.beginEdit(0));
    EXPECT_EQ(effect.hostVendorSpecific(1, 2, nullptr, 0.0f), 0);
    effect.setParameterAutomated(0, 1.0f);
}

// Editor ---------------------------------------------------------------------------------

class RectEditor : public AEffEditor
{
public:
    RectEditor(AudioEffect* effect, bool* deleted) : AEffEditor(effect), deleted(deleted) {}
    ~RectEditor() override { *deleted = true; }
    bool getRect(ERect** out) override
    {
        *out = &rect;
        return true;
    }
    bool open(void* parent) override
    {
        AEffEditor::open(parent);
        return true;
    }
    void idle() override { ++idles; }

    ERect rect{0, 0, 600, 800};
    int idles = 0;

private:
    bool* deleted;
};

TEST_F(Vst2EffectTest, EditorOpcodesReachTheInstalledEditorWhichDiesWithTheEffect)
{
    bool editorDeleted = false;
    auto* editor = new RectEditor(effect, &editorDeleted);
    effect->setEditor(editor);
    EXPECT_NE(record->flags & effFlagsHasEditor, 0);

    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 800);

    int window = 0;
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window), 1);
    EXPECT_TRUE(editor->isOpen());
    dispatch(effEditIdle);
    EXPECT_EQ(editor->idles, 1);
    dispatch(effEditClose);
    EXPECT_FALSE(editor->isOpen());

    EXPECT_EQ(dispatch(effClose), 1);
    EXPECT_TRUE(editorDeleted);
}

} // namespace
