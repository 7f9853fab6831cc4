#include "host/standin/StandInEngine.h"

#include "host/plugin/EngineEntry.h"

#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace Znt {

namespace {

constexpr const char* chunkPrefix = "gain=";

void copyName(char* destination, const char* text, std::size_t capacity)
{
    std::strncpy(destination, text, capacity - 1);
    destination[capacity - 1] = 0;
}

} // namespace

StandInEngine::StandInEngine(audioMasterCallback host)
    : AudioEffectX(host, 1, numParameters)
{
    setUniqueID(vstFourCharCode('V', 'N', 'T', 'Q'));
    setNumInputs(2);
    setNumOutputs(2);
    setVersion(1);
    canProcessReplacing();
    canDoubleReplacing();
    programsAreChunks();
}

template <typename Sample>
void StandInEngine::processSamples(Sample** inputs, Sample** outputs, int32_t frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && frames >= 0);
    const Sample factor = bypassed.load(std::memory_order_relaxed)
                              ? Sample(1)
                              : static_cast<Sample>(2.0f * gainValue.load(std::memory_order_relaxed));
    for (int channel = 0; channel < 2; ++channel)
        for (int32_t i = 0; i < frames; ++i)
            outputs[channel][i] = inputs[channel][i] * factor;
}

void StandInEngine::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    processSamples(inputs, outputs, frames);
}

void StandInEngine::processDoubleReplacing(double** inputs, double** outputs, int32_t frames)
{
    processSamples(inputs, outputs, frames);
}

int32_t StandInEngine::processEvents(VstEvents* events)
{
    if (events != nullptr && events->numEvents > 0)
        sendVstEventsToHost(events);
    return 1;
}

void StandInEngine::setParameter(int32_t index, float value)
{
    if (index == gain)
        gainValue.store(value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value), std::memory_order_relaxed);
}

float StandInEngine::getParameter(int32_t index)
{
    return index == gain ? gainValue.load(std::memory_order_relaxed) : 0.0f;
}

void StandInEngine::getParameterName(int32_t index, char* text)
{
    copyName(text, index == gain ? "Gain" : "", kVstMaxParamStrLen);
}

void StandInEngine::getParameterDisplay(int32_t index, char* text)
{
    if (index != gain)
    {
        text[0] = 0;
        return;
    }
    std::snprintf(text, kVstMaxParamStrLen, "%.2f", 2.0 * gainValue.load(std::memory_order_relaxed));
}

int32_t StandInEngine::getChunk(void** data, bool)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%s%.9g", chunkPrefix, static_cast<double>(gainValue.load()));
    chunk = text;
    *data = chunk.data();
    return static_cast<int32_t>(chunk.size());
}

int32_t StandInEngine::setChunk(void* data, int32_t byteSize, bool)
{
    const std::size_t prefixLength = std::strlen(chunkPrefix);
    if (data == nullptr || byteSize <= static_cast<int32_t>(prefixLength))
        return 0;
    const auto* text = static_cast<const char*>(data);
    if (std::strncmp(text, chunkPrefix, prefixLength) != 0)
        return 0;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text + prefixLength, text + byteSize, value);
    if (error != std::errc() || end != text + byteSize)
        return 0;
    setParameter(gain, value);
    return 1;
}

bool StandInEngine::setBypass(bool onOff)
{
    bypassed.store(onOff, std::memory_order_relaxed);
    return true;
}

int32_t StandInEngine::canDo(char* text)
{
    static const char* const abilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                            "sendVstMidiEvent", "bypass"};
    for (const char* ability : abilities)
        if (std::strcmp(text, ability) == 0)
            return 1;
    return 0;
}

bool StandInEngine::getEffectName(char* name)
{
    copyName(name, "Vantor FX", kVstMaxEffectNameLen);
    return true;
}

bool StandInEngine::getVendorString(char* text)
{
    copyName(text, "Lumenwave", kVstMaxVendorStrLen);
    return true;
}

bool StandInEngine::getProductString(char* text)
{
    copyName(text, "Vantor FX", kVstMaxProductStrLen);
    return true;
}

AEffect* standInEntryPoint(audioMasterCallback host)
{
    return (new StandInEngine(host))->getAeffect();
}

VstMainEntry engineMainEntry() noexcept
{
    return &standInEntryPoint;
}

} // namespace Znt
