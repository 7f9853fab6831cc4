#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace HostTest {

// One dispatcher call as the engine saw it; text holds the string a call carried.
struct DispatchCall
{
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
    std::string text;
};

// One MIDI event as the engine received it.
struct ReceivedEvent
{
    int32_t deltaFrames = 0;
    std::array<uint8_t, 4> bytes{};
};

// A VST2 effect that records every dispatcher call and answers what its test sets:
// the stand-in for the engine behind the hosting instance. The test owns it; effClose
// only marks it closed. The audio-thread paths record into storage reserved up front,
// so blocks stay free of allocations.
class RecordingEngine
{
public:
    RecordingEngine();
    ~RecordingEngine();

    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    /** The engine that entry() hands out next. */
    static RecordingEngine*& next();

    /** A VST2 main entry that answers next()'s record. */
    static AEffect* entry(audioMasterCallback host);

    /** Calls the host as the engine would. */
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    /** Opcodes recorded so far, in order. */
    std::vector<int32_t> opcodes() const;

    /** Recorded calls with one opcode. */
    std::vector<DispatchCall> callsOf(int32_t opcode) const;

    /** Forgets the recorded calls (and received events). */
    void clearCalls();

    AEffect effect{};
    audioMasterCallback host = nullptr;

    // What the engine answers --------------------------------------------------------------

    /** Dispatcher results by opcode; unlisted opcodes answer 0 (effIdentify answers "NvEf"). */
    std::map<int32_t, intptr_t> answers;
    /** Capabilities effCanDo answers with 1. */
    std::set<std::string> abilities;
    /** Texts written for effGetParamName, effGetParamDisplay, effGetProductString and friends. */
    std::map<int32_t, std::string> texts;
    /** The current program (effGetProgram / effSetProgram) and the program names. */
    int32_t currentProgram = 0;
    std::vector<std::string> programNames;
    /** Parameter values. */
    std::vector<float> parameters;
    /** Parameter defaults the engine answers to the vendor request "zntd"; an unlisted index is not answered. */
    std::map<int32_t, float> parameterDefaults;
    /** What the last state left out, as the engine answers the vendor request "zntl"; none: not answered. */
    std::optional<std::string> leftOut;
    /** Whether the engine refused the last state, as it answers the same request. */
    bool refusedLastState = false;
    /** The chunk effGetChunk hands out. */
    std::vector<char> chunk;
    /** Pin properties by index; an unlisted pin answers 0. */
    std::map<int32_t, VstPinProperties> inputPins, outputPins;
    /** The rectangle effEditGetRect points at; none leaves the host's pointer alone. */
    std::optional<ERect> editorRect;
    /** The native windows effEditOpen received, in order. */
    std::vector<void*> openedViews;
    /** Runs inside every dispatcher call, after it is recorded. */
    std::function<void(int32_t opcode)> onDispatch;
    /** Runs inside every parameter write, after it is recorded. */
    std::function<void(int32_t index)> onSetParameter;
    /** Runs inside the entry function. */
    std::function<void(audioMasterCallback)> onEntry;

    // What the engine saw ----------------------------------------------------------------------

    std::atomic<bool> recording{true};
    std::vector<DispatchCall> calls;
    std::vector<ReceivedEvent> receivedEvents;
    int setParameterCalls = 0;
    int processCalls = 0;
    int doubleProcessCalls = 0;
    int accumulatingProcessCalls = 0;
    int lastFrames = -1;
    bool processedInPlace = false;
    bool closed = false;
    std::thread::id closingThread;
    /** The time info read at the start of the last block. */
    VstTimeInfo lastTime{};
    bool hadTimeInfo = false;
    /** Largest magnitude of the second input channel in the last block. */
    float lastSecondChannelPeak = 0.0f;

    // What the engine sends back during each block ---------------------------------------------

    /** Events sent to the host from every processed block (audioMasterProcessEvents). */
    std::vector<VstMidiEvent> eventsToSend;
    /** Factor every processed sample is multiplied by. */
    float gain = 1.0f;

private:
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    template <typename Sample>
    void process(Sample** inputs, Sample** outputs, int32_t frames);
    void sendEvents();

    static intptr_t dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    static void processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void processDoubleEntry(AEffect* effect, double** inputs, double** outputs, int32_t frames);
    static void setParameterEntry(AEffect* effect, int32_t index, float value);
    static float getParameterEntry(AEffect* effect, int32_t index);
    static RecordingEngine& of(AEffect* effect);

    mutable std::mutex callsLock;
    std::vector<char> eventBlock;
};

} // namespace HostTest
