/*
 * Routes the host's extended opcodes to virtual methods and wraps the calls that go the other way,
 * from effect to host. An incoming opcode is unpacked by the dispatcher, which hands the raw
 * arguments to one overridable method and turns its result into the integer the host receives;
 * opcodes not listed go on to the base class. The default methods mostly decline, so a derived
 * effect overrides just what it supports. Outgoing requests all pass through callHost, and two of
 * them refresh the sample rate and block size kept in the base class.
 */
#include "platform/vst2/AudioEffectX.h"

#include <cstddef>

namespace {

// A host that leaves a text unterminated must not make us read past the ABI's buffer.
bool terminated(intptr_t answer, char* text, std::size_t size) noexcept
{
    // Written whatever the answer, so size must be the buffer's full length: with 64, the zero
    // lands in text[63] and a longer text is cut to 63 characters.
    text[size - 1] = 0;
    return answer != 0;
}

} // namespace

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        // The arguments swap places here: value carries the category and index the program.
        return ptr != nullptr && getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1
                                                                                                                    : 0;
    case effGetInputProperties:
        return ptr != nullptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr != nullptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
        // Two pointers have to fit one call, so the input layout travels as an integer in value
        // and the output layout in ptr.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return ptr != nullptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return ptr != nullptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return ptr != nullptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    // Passed back unchanged rather than reduced to 1 or 0, because a caller may compare the result
    // with a specific answer code.
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    // Keeps the three-way answer: -1 must reach the host as a definite no, distinct from 0.
    case effCanDo: return ptr != nullptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize: return getTailSize();
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetProcessPrecision: return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

int32_t AudioEffectX::processEvents(VstEvents*)
{
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(int32_t)
{
    return true;
}

bool AudioEffectX::getProgramNameIndexed(int32_t, int32_t, char*)
{
    return false;
}

bool AudioEffectX::getInputProperties(int32_t, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::getOutputProperties(int32_t, VstPinProperties*)
{
    return false;
}

int32_t AudioEffectX::getPlugCategory()
{
    // effFlagsIsSynth is bit 8 (256), so flags of 272 (256 + 16) give kPlugCategSynth, while 16
    // alone gives kPlugCategUnknown.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*)
{
    return false;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    // The dispatcher forwards these two unchecked, so each is tested here. Clearing them keeps a
    // host that ignores the false result from following a stale pointer.
    if (input != nullptr)
        *input = nullptr;
    if (output != nullptr)
        *output = nullptr;
    return false;
}

bool AudioEffectX::setBypass(bool)
{
    return false;
}

bool AudioEffectX::getEffectName(char*)
{
    return false;
}

bool AudioEffectX::getVendorString(char*)
{
    return false;
}

bool AudioEffectX::getProductString(char*)
{
    return false;
}

int32_t AudioEffectX::getVendorVersion()
{
    return 0;
}

intptr_t AudioEffectX::vendorSpecific(int32_t, intptr_t, void*, float)
{
    // 0 differs from VendorRequests::answerCode, so a caller of that exchange sees its request as
    // not served.
    return 0;
}

int32_t AudioEffectX::canDo(char*)
{
    return 0;
}

int32_t AudioEffectX::getTailSize()
{
    return 0;
}

int32_t AudioEffectX::startProcess()
{
    return 0;
}

int32_t AudioEffectX::stopProcess()
{
    return 0;
}

bool AudioEffectX::setProcessPrecision(int32_t)
{
    return false;
}

bool AudioEffectX::beginEdit(int32_t index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(int32_t index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter)
{
    // The host's integer answer is really an address, and 0 becomes a null pointer that callers
    // must test for. The filter goes in value, for example kVstTempoValid (1024) to ask for the
    // tempo.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // Only an exact 1 counts as accepted, unlike the neighbouring calls that take any non-zero
    // answer.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

void AudioEffectX::wantEvents(int32_t filter)
{
    callHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(int32_t width, int32_t height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

double AudioEffectX::updateSampleRate()
{
    const intptr_t rate = callHost(audioMasterGetSampleRate);
    // An answer of 0 or less leaves the remembered rate in place, and that older rate is returned.
    // The answer is an integer, so only whole rates such as 44100 can arrive this way.
    if (rate > 0)
        sampleRate = static_cast<float>(rate);
    return sampleRate;
}

int32_t AudioEffectX::updateBlockSize()
{
    const intptr_t size = callHost(audioMasterGetBlockSize);
    // As with the rate, a host that gives no usable size does not overwrite the last known one.
    if (size > 0)
        blockSize = static_cast<int32_t>(size);
    return blockSize;
}

int32_t AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<int32_t>(callHost(audioMasterGetCurrentProcessLevel));
}

int32_t AudioEffectX::getAutomationState()
{
    return static_cast<int32_t>(callHost(audioMasterGetAutomationState));
}

bool AudioEffectX::getHostVendorString(char* text)
{
    if (text == nullptr)
        return false;
    // Makes the text read as empty if the host writes nothing, so the buffer is defined even when
    // the result is false.
    text[0] = 0;
    return terminated(callHost(audioMasterGetVendorString, 0, 0, text), text, kVstMaxVendorStrLen);
}

bool AudioEffectX::getHostProductString(char* text)
{
    if (text == nullptr)
        return false;
    text[0] = 0;
    return terminated(callHost(audioMasterGetProductString, 0, 0, text), text, kVstMaxProductStrLen);
}

int32_t AudioEffectX::getHostVendorVersion()
{
    return static_cast<int32_t>(callHost(audioMasterGetVendorVersion));
}

intptr_t AudioEffectX::hostVendorSpecific(intptr_t lArg1, intptr_t lArg2, void* ptrArg, float floatArg)
{
    // lArg1 becomes the 32-bit index, so it must fit that range, as a four-character request code
    // does.
    return callHost(audioMasterVendorSpecific, static_cast<int32_t>(lArg1), lArg2, ptrArg, floatArg);
}

int32_t AudioEffectX::canHostDo(char* text)
{
    return text != nullptr ? static_cast<int32_t>(callHost(audioMasterCanDo, 0, 0, text)) : 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}
