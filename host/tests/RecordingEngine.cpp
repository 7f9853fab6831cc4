/*
 * Plays a VST2 plug-in for the host: a C-style effect record whose static callbacks find their
 * engine again through the record's object pointer. The host obtains the record from entry(),
 * which hands out the engine registered in next() and stores the host callback that callHost()
 * needs. Dispatcher calls are recorded under a lock, then shown to the test's hook, then answered
 * from the values the test has set. The audio callbacks share one process() template, which reads
 * the host's time, measures the input, writes the scaled output and sends the queued events.
 */
#include "host/tests/RecordingEngine.h"

#include "platform/vst2/VendorRequests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace HostTest {

namespace {

// Up to this many calls the vector does not reallocate; beyond it, recording still works but
// allocates.
constexpr size_t reservedCalls = 100000;
constexpr size_t reservedEvents = 4096;

// For other opcodes ptr may be an output buffer, a structure or a window handle, so it must not be
// read as a string.
bool carriesText(int32_t opcode)
{
    return opcode == effCanDo || opcode == effSetProgramName;
}

// Copies the terminator too. No length comes with the pointer, so the text a test sets has to fit
// the host's buffer.
void writeText(void* ptr, const std::string& text)
{
    if (ptr != nullptr)
        std::memcpy(ptr, text.c_str(), text.size() + 1);
}

} // namespace

RecordingEngine::RecordingEngine()
{
    effect.magic = kEffectMagic;
    effect.dispatcher = &dispatchEntry;
    effect.process = &processEntry;
    effect.setParameter = &setParameterEntry;
    effect.getParameter = &getParameterEntry;
    effect.processReplacing = &processReplacingEntry;
    effect.processDoubleReplacing = &processDoubleEntry;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.numParams = 3;
    effect.flags = effFlagsCanReplacing;
    effect.uniqueID = vstFourCharCode('T', 'e', 's', 't');
    effect.version = 1;
    // The way back from the C record to this object: of() depends on it in every static callback.
    effect.object = this;
    // More values than the 3 declared parameters, so a test can raise numParams to 64 without
    // resizing.
    parameters.assign(64, 0.0f);
    calls.reserve(reservedCalls);
    receivedEvents.reserve(reservedEvents);
    // Room for the header and 4096 event pointers, so sendEvents() builds its list without
    // allocating.
    eventBlock.resize(sizeof(VstEvents) + reservedEvents * sizeof(VstEvent*));
}

RecordingEngine::~RecordingEngine()
{
    // Only clears its own registration: another engine may have been put there since.
    if (next() == this)
        next() = nullptr;
}

RecordingEngine*& RecordingEngine::next()
{
    static RecordingEngine* engine = nullptr;
    return engine;
}

// Answers null when no engine is registered, which a VST2 host takes as a failed load. The host
// pointer is stored before onEntry runs, so the hook can already use callHost().
AEffect* RecordingEngine::entry(audioMasterCallback host)
{
    RecordingEngine* engine = next();
    if (engine == nullptr)
        return nullptr;
    engine->host = host;
    // Only ever grows: 100 parameters give 100 values, while 3 keep the initial 64.
    if (engine->parameters.size() < static_cast<size_t>(engine->effect.numParams))
        engine->parameters.resize(static_cast<size_t>(engine->effect.numParams), 0.0f);
    if (engine->onEntry)
        engine->onEntry(host);
    return &engine->effect;
}

RecordingEngine& RecordingEngine::of(AEffect* effect)
{
    return *static_cast<RecordingEngine*>(effect->object);
}

intptr_t RecordingEngine::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return host(&effect, opcode, index, value, ptr, opt);
}

// Returns a copy made under the lock, so a test can inspect it while other threads go on
// dispatching.
std::vector<int32_t> RecordingEngine::opcodes() const
{
    const std::lock_guard<std::mutex> guard(callsLock);
    std::vector<int32_t> result;
    for (const DispatchCall& call : calls)
        result.push_back(call.opcode);
    return result;
}

std::vector<DispatchCall> RecordingEngine::callsOf(int32_t opcode) const
{
    const std::lock_guard<std::mutex> guard(callsLock);
    std::vector<DispatchCall> result;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                 [opcode](const DispatchCall& call) { return call.opcode == opcode; });
    return result;
}

void RecordingEngine::clearCalls()
{
    const std::lock_guard<std::mutex> guard(callsLock);
    // clear() keeps the capacity, so the storage reserved by the constructor stays available.
    calls.clear();
    receivedEvents.clear();
}

intptr_t RecordingEngine::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // With recording off, a call still reaches the hook and gets its answer.
    if (recording)
    {
        DispatchCall call{opcode, index, value, opt, {}};
        if (carriesText(opcode) && ptr != nullptr)
            call.text = static_cast<const char*>(ptr);
        // The lock ends with this block, before onDispatch runs. The hook can therefore call
        // callsOf() or clearCalls() without a deadlock.
        const std::lock_guard<std::mutex> guard(callsLock);
        calls.push_back(std::move(call));
    }
    // Runs before the answer is looked up, so the hook can still change what this very call
    // returns.
    if (onDispatch)
        onDispatch(opcode);

    // A preset answer replaces the switch and its side effects: with one for effSetProgram,
    // currentProgram stays as it was.
    if (const auto answer = answers.find(opcode); answer != answers.end() && opcode != effGetChunk)
        return answer->second;

    switch (opcode)
    {
    case effIdentify: return kEffectIdentify;
    case effClose:
        closed = true;
        closingThread = std::this_thread::get_id();
        return 1;
    case effCanDo: return ptr != nullptr && abilities.count(static_cast<const char*>(ptr)) != 0 ? 1 : 0;
    case effGetProgram: return currentProgram;
    case effSetProgram: currentProgram = static_cast<int32_t>(value); return 0;
    case effGetProgramName:
        // A program number outside the list gives an empty name rather than leaving the buffer as
        // it was.
        writeText(ptr, currentProgram >= 0 && currentProgram < static_cast<int32_t>(programNames.size())
                           ? programNames[static_cast<size_t>(currentProgram)]
                           : std::string());
        return 0;
    case effSetProgramName:
        if (currentProgram >= 0 && currentProgram < static_cast<int32_t>(programNames.size()))
            programNames[static_cast<size_t>(currentProgram)] = static_cast<const char*>(ptr);
        return 0;
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
        // Texts are kept by opcode alone, so every parameter index gets the same one. Without an
        // entry the buffer stays untouched.
        if (const auto text = texts.find(opcode); text != texts.end())
        {
            writeText(ptr, text->second);
            return 1;
        }
        return 0;
    case effGetInputProperties:
    case effGetOutputProperties:
    {
        const auto& pins = opcode == effGetInputProperties ? inputPins : outputPins;
        const auto pin = pins.find(index);
        if (pin == pins.end())
            return 0;
        *static_cast<VstPinProperties*>(ptr) = pin->second;
        return 1;
    }
    case effGetChunk:
        if (const auto answer = answers.find(effGetChunk); answer != answers.end())
            return answer->second;
        *static_cast<void**>(ptr) = chunk.empty() ? nullptr : chunk.data();
        // The host gets a pointer into chunk itself, valid only until chunk is next changed, and
        // the size in bytes.
        return static_cast<intptr_t>(chunk.size());
    case effSetChunk: chunk.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + value); return 1;
    case effVendorSpecific:
    {
        using namespace Platform::VendorRequests;
        // Without leftOut set, this request falls through to the selector check below and is
        // answered 0, like an engine that does not know it.
        if (index == requestCode && value == leftOutSelector && leftOut && ptr != nullptr)
        {
            auto* report = static_cast<LeftOutRequest*>(ptr);
            // The full length, even if the copy is cut: with a capacity of 8, a text of 20
            // characters arrives as 7 plus the terminator, and length says 20.
            report->length = static_cast<int32_t>(leftOut->size());
            report->refused = refusedLastState ? 1 : 0;
            if (report->text != nullptr && report->capacity > 0)
                std::snprintf(report->text, static_cast<std::size_t>(report->capacity), "%s", leftOut->c_str());
            return answerCode;
        }
        auto* request = static_cast<ParameterDefaultRequest*>(ptr);
        if (index != requestCode || value != parameterDefaultSelector || request == nullptr)
            return 0;
        const auto found = parameterDefaults.find(request->index);
        if (found == parameterDefaults.end())
            return 0;
        request->defaultValue = found->second;
        return answerCode;
    }
    case effEditGetRect:
        if (!editorRect)
            return 0;
        *static_cast<ERect**>(ptr) = &*editorRect;
        return 1;
    case effEditOpen: openedViews.push_back(ptr); return 1;
    case effProcessEvents:
    {
        const auto* events = static_cast<const VstEvents*>(ptr);
        // VstEvents ends in a short array that stands for a longer one, so the list is walked
        // through a pointer up to numEvents.
        VstEvent* const* list = &events->events[0];
        for (int i = 0; i < events->numEvents; ++i)
        {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(list[i]);
            ReceivedEvent received{midi->deltaFrames, {}};
            std::memcpy(received.bytes.data(), midi->midiData, 4);
            receivedEvents.push_back(received);
        }
        return 1;
    }
    default: return 0;
    }
}

// Passes pointers to the entries of eventsToSend, not copies, so the vector must not change during
// the call. The block has room for reservedEvents pointers.
void RecordingEngine::sendEvents()
{
    if (eventsToSend.empty())
        return;
    auto* block = reinterpret_cast<VstEvents*>(eventBlock.data());
    block->numEvents = static_cast<int32_t>(eventsToSend.size());
    VstEvent** list = &block->events[0];
    for (size_t i = 0; i < eventsToSend.size(); ++i)
        list[i] = reinterpret_cast<VstEvent*>(&eventsToSend[i]);
    callHost(audioMasterProcessEvents, 0, 0, block);
}

template <typename Sample>
void RecordingEngine::process(Sample** inputs, Sample** outputs, int32_t frames)
{
    // The host returns the address of its time info as an integer. On null, lastTime keeps the
    // value of an earlier block.
    if (auto* time = reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, 0)))
    {
        lastTime = *time;
        hadTimeInfo = true;
    }
    lastFrames = frames;
    processedInPlace = inputs[0] == outputs[0];
    lastSecondChannelPeak = 0.0f;
    // Measured before the output is written, since in-place processing would overwrite the input:
    // samples of -0.5 and 0.25 give 0.5 whatever the gain. An engine with one input reports 0.
    for (int32_t i = 0; i < frames && effect.numInputs > 1; ++i)
        lastSecondChannelPeak = std::max(lastSecondChannelPeak, static_cast<float>(std::abs(inputs[1][i])));
    // Outputs beyond the last input are filled with silence, as the second one is with one input
    // and two outputs.
    for (int channel = 0; channel < effect.numOutputs; ++channel)
        for (int32_t i = 0; i < frames; ++i)
            outputs[channel][i] =
                (channel < effect.numInputs ? inputs[channel][i] : Sample(0)) * static_cast<Sample>(gain);
    sendEvents();
}

intptr_t RecordingEngine::dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt)
{
    return of(effect).dispatch(opcode, index, value, ptr, opt);
}

void RecordingEngine::processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    RecordingEngine& engine = of(effect);
    // The three audio callbacks differ in sample type and counter only, so a test can tell which
    // one the host chose.
    ++engine.accumulatingProcessCalls;
    engine.process(inputs, outputs, frames);
}

void RecordingEngine::processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    RecordingEngine& engine = of(effect);
    ++engine.processCalls;
    engine.process(inputs, outputs, frames);
}

void RecordingEngine::processDoubleEntry(AEffect* effect, double** inputs, double** outputs, int32_t frames)
{
    RecordingEngine& engine = of(effect);
    ++engine.doubleProcessCalls;
    engine.process(inputs, outputs, frames);
}

void RecordingEngine::setParameterEntry(AEffect* effect, int32_t index, float value)
{
    RecordingEngine& engine = of(effect);
    ++engine.setParameterCalls;
    // at() throws for an index outside parameters. The value is stored before the hook runs, so
    // the hook reads the new one.
    engine.parameters.at(static_cast<size_t>(index)) = value;
    if (engine.onSetParameter)
        engine.onSetParameter(index);
}

float RecordingEngine::getParameterEntry(AEffect* effect, int32_t index)
{
    return of(effect).parameters.at(static_cast<size_t>(index));
}

} // namespace HostTest
