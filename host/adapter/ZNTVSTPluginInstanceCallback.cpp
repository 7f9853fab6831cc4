/*
 * Answers the requests an engine makes of its host. Each call enters at hostCallback, which looks
 * for an instance pointer kept in the effect record itself and hands the request to that instance,
 * or to a set of fixed answers while no pointer is stored. The instance's answers draw on its
 * channel counts, sample rate, block size and time record, while parameter moves, incoming events
 * and editor sizes are passed on to its listeners, queue and window. Idle requests run pending
 * interface work on the spot, guarded by a depth count against nesting.
 */
#include "host/adapter/ZNTVSTPluginInstance.h"
#include "platform/AudioThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstring>

namespace juce {

namespace {

/** Bytes the host name may take in the engine's buffer, terminator included. */
constexpr size_t hostNameBufferSize = 63;

} // namespace

intptr_t ZNTVSTPluginInstance::hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                            float opt)
{
    if (auto* instance = effect != nullptr ? instanceOf(*effect) : nullptr)
        return instance->handleInstanceCallback(opcode, index, value, ptr, opt);
    return handleGeneralCallback(opcode, index, value, ptr, opt);
}

// The release store pairs with the acquire load in instanceOf: a thread that reads the pointer
// also sees what was written to the instance before it was stored. Storing null sends later calls
// back to the general answers.
void ZNTVSTPluginInstance::setInstanceOf(AEffect& effect, ZNTVSTPluginInstance* instance) noexcept
{
    std::atomic_ref<intptr_t>(effect.resvd2).store(reinterpret_cast<intptr_t>(instance), std::memory_order_release);
}

ZNTVSTPluginInstance* ZNTVSTPluginInstance::instanceOf(AEffect& effect) noexcept
{
    return reinterpret_cast<ZNTVSTPluginInstance*>(
        std::atomic_ref<intptr_t>(effect.resvd2).load(std::memory_order_acquire));
}

// Uses no instance state, so it can answer an engine that asks before setInstanceOf has run.
intptr_t ZNTVSTPluginInstance::handleGeneralCallback(int32_t opcode, int32_t, intptr_t, void* ptr, float)
{
    switch (opcode)
    {
    case audioMasterVersion: return kVstVersion;
    case audioMasterCurrentId: return 0;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 512;
    case audioMasterGetAutomationState: return 1;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: copyHostName(static_cast<char*>(ptr)); return 1;
    case audioMasterGetVendorVersion: return 0x0101;
    case audioMasterCanDo: return hostCanDo(static_cast<const char*>(ptr));
    default: return 0;
    }
}

intptr_t ZNTVSTPluginInstance::handleInstanceCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                                      float opt)
{
    switch (opcode)
    {
    case audioMasterAutomate:
        // JUCE's array gives null for an index out of range, so a bad index from the engine is
        // ignored here and in the two edit cases below.
        if (auto* parameter = getParameters()[index])
        {
            // Recorded before the listeners hear of it, so that tellHostOfValuesItDoesNotKnow does
            // not later find this value to be news and send it again.
            if (auto* engineParameter = dynamic_cast<VSTParameter*>(parameter))
                engineParameter->noteValueKnownToHost(opt);
            parameter->sendValueChangedMessageToListeners(opt);
        }
        return 0;
    case audioMasterVersion: return kVstVersion;
    case audioMasterCurrentId: return 0;
    case audioMasterIdle: handleIdleRequest(); return 0;
    case audioMasterPinConnected:
    {
        const int numChannels = value == 0 ? getTotalNumInputChannels() : getTotalNumOutputChannels();
        // Zero means connected. With two channels, index 1 gives 0 and index 2 gives 1.
        return index >= numChannels ? 1 : 0;
    }
    case audioMasterWantMidi: wantsMidiMessages = true; return 0;
    case audioMasterGetTime:
    {
        if (Platform::AudioThread::isCurrent())
            return reinterpret_cast<intptr_t>(hostTime.get());
        // Elsewhere the engine reads a copy of what the last block saw, valid until
        // this thread asks again.
        thread_local VstTimeInfo copy{};
        hostTime.copyPublished(copy);
        return reinterpret_cast<intptr_t>(&copy);
    }
    case audioMasterProcessEvents:
        if (const auto* events = static_cast<const VstEvents*>(ptr))
        {
            // The list is allocated for numEvents pointers, past the two the record declares.
            VstEvent* const* list = &events->events[0];
            for (int i = 0; i < events->numEvents; ++i)
            {
                const VstEvent* event = list[i];
                if (event == nullptr)
                    continue;
                if (event->type == kVstMidiType)
                {
                    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
                    // All four bytes of midiData go in whatever the message's real length;
                    // deltaFrames carries its position within the block.
                    incomingMidi.push(reinterpret_cast<const uint8_t*>(midi->midiData), 4, midi->deltaFrames);
                }
                else if (event->type == kVstSysExType)
                {
                    const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
                    if (sysex->sysexDump != nullptr && sysex->dumpBytes > 0)
                        incomingMidi.push(reinterpret_cast<const uint8_t*>(sysex->sysexDump), sysex->dumpBytes,
                                          sysex->deltaFrames);
                }
            }
        }
        return 0;
    case audioMasterTempoAt: return 0;
    case audioMasterIOChanged:
        // Only the delay is taken over from the effect, and only once the instance holds one.
        if (vstEffect != nullptr)
            setLatencySamples(vstEffect->initialDelay);
        return 0;
    // Asking again restarts the 50 ms interval instead of adding a second timer.
    case audioMasterNeedIdle: startTimer(50); return 0;
    // The width comes in index and the height in value. The answer is 1 even when no editor window
    // is open to take the size.
    case audioMasterSizeWindow: requestEditorSize(index, static_cast<int>(value)); return 1;
    // Before a rate is set the fallback matches the general answer, 44100. A fractional rate loses
    // its fraction, as the result is an integer.
    case audioMasterGetSampleRate: return getSampleRate() > 0.0 ? static_cast<intptr_t>(getSampleRate()) : 44100;
    case audioMasterGetBlockSize: return getBlockSize() > 0 ? getBlockSize() : 512;
    case audioMasterGetCurrentProcessLevel: return isNonRealtime() ? kVstProcessLevelOffline : 0;
    case audioMasterGetAutomationState: return 0;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: copyHostName(static_cast<char*>(ptr)); return 1;
    case audioMasterGetVendorVersion: return 0x0101;
    case audioMasterCanDo: return hostCanDo(static_cast<const char*>(ptr));
    case audioMasterGetDirectory:
        // The engine gets a pointer into the module's own string, not a copy, so it holds only
        // while that string lives unchanged.
        return vstModule != nullptr ? reinterpret_cast<intptr_t>(vstModule->parentDirectory.c_str()) : 0;
    case audioMasterUpdateDisplay:
        // Set before the update is triggered, so the handler cannot run ahead of the flag.
        displayUpdateRequested = true;
        triggerAsyncUpdate();
        return 0;
    case audioMasterBeginEdit:
        if (auto* parameter = getParameters()[index])
            parameter->beginChangeGesture();
        return 0;
    case audioMasterEndEdit:
        if (auto* parameter = getParameters()[index])
            parameter->endChangeGesture();
        return 0;
    default: return 0;
    }
}

intptr_t ZNTVSTPluginInstance::hostCanDo(const char* text)
{
    if (text == nullptr)
        return 0;
    static const char* const capabilities[] = {"supplyIdle",      "sendVstEvents",    "sendVstMidiEvent",
                                               "sendVstTimeInfo", "receiveVstEvents", "receiveVstMidiEvent",
                                               "supportShell",    "sizeWindow",       "shellCategory"};
    // The match is exact and case-sensitive: "sizeWindow" gives 1, "sizewindow" gives 0.
    for (const char* capability : capabilities)
        if (std::strcmp(text, capability) == 0)
            return 1;
    return 0;
}

void ZNTVSTPluginInstance::copyHostName(char* destination)
{
    if (destination == nullptr)
        return;
    String hostName("Juce VST Host");
    if (auto* application = JUCEApplicationBase::getInstance())
        hostName = application->getApplicationName();
    // copyToUTF8 cuts a long name at a whole character and still terminates it, leaving at most 62
    // bytes of text.
    hostName.copyToUTF8(destination, hostNameBufferSize);
}

void ZNTVSTPluginInstance::handleIdleRequest()
{
    // Idle work inside a dispatcher call of the message thread would re-enter the engine.
    if (callbackDepth != 0 || !MessageManager::existsAndIsCurrentThread())
        return;

    // Held up for the whole pass: an engine that asks for idle time again from within effEditIdle,
    // or from a timer run below, returns at the check above.
    ++callbackDepth;
    if (getActiveEditor() != nullptr)
        dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    Timer::callPendingTimersSynchronously();
    // Delivers an update still pending from triggerAsyncUpdate now, without waiting for the
    // message loop.
    handleUpdateNowIfNeeded();
    // Counts down and checks each peer for null, since a repaint may run code that removes windows
    // from the list.
    for (int i = ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = ComponentPeer::getPeer(i))
            peer->performAnyPendingRepaintsNow();
    --callbackDepth;
}

} // namespace juce
