/*
 * Supplies the default behaviour of a processing object: storing parameter values, telling one
 * owned observer about changes, and neutral answers for what a subclass does not override. A
 * subclass calls initParameters to install its descriptor table and create the value array; until
 * then every parameter index is refused. setParameter then stores a value and reports it, while
 * descriptor lookups go through the virtual getParameterInfo, so an override changes names, groups
 * and the defaults used by initParameters too. release sends a last event before the object
 * deletes itself.
 */
#include "dsplib/core/kxDSP.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Fenn::Q7M {

kxDSP::kxDSP(kxDSP_Parent* parent_, kxStreamInfo* info)
    : parent(parent_), streamInfo(info), parameterTable(nullptr), numMainParameters(0), numParameters(0),
      listener(nullptr)
{
}

kxDSP::~kxDSP()
{
    // The observer is owned, so it must have been created with new and must not be deleted
    // elsewhere while attached.
    delete listener;
}

bool kxDSP::setData(std::uint32_t, const void*, std::size_t)
{
    return false;
}

bool kxDSP::isDataReady(std::uint32_t)
{
    return true;
}

void* kxDSP::getData(std::uint32_t, std::size_t* size)
{
    if (size)
        *size = 0;
    return nullptr;
}

std::int64_t kxDSP::queryReserved()
{
    return 0;
}

void kxDSP::requestParameterChange(kxDSP* child, std::int64_t index, float value)
{
    // Goes through the child's virtual setParameter, so the child recomputes its own state and its
    // own observer hears of the change.
    if (child)
        child->setParameter(index, value);
}

void kxDSP::notifyFromChild(kxDSP*, std::int32_t, std::int64_t, const void*, std::size_t, float) {}

void kxDSP::release()
{
    // Sent before the delete, so the observer still receives a pointer to a complete object; -1
    // stands for no parameter. The object must have been created with new, and the caller may not
    // touch it after this call.
    if (listener)
        listener->dspEvent(this, kxEventReleased, -1, nullptr, 0, 0.0f);
    delete this;
}

bool kxDSP::setStreamInfo(kxStreamInfo* info)
{
    // A parameter block hands the same stream back while MIDI threads read the pointer:
    // it is written only when it changes.
    if (info && info != streamInfo)
        streamInfo = info;
    return true;
}

void kxDSP::tempoChanged(std::uint64_t, double) {}

void kxDSP::process(float**, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                    std::int64_t offset) noexcept
{
    // The request bit is removed once seen, so another default process given the same flags word
    // does not wipe audio written in between.
    if (!flags || (*flags & kxProcessClearOutput) == 0)
        return;
    *flags &= ~kxProcessClearOutput;
    if (!outputs || !streamInfo || numSamples <= 0)
        return;
    // Bounds the loop at both ends: 8 outputs clear the first 6, and a negative count clears none.
    // With offset 64 and 32 samples, elements 64 to 95 of each present channel become zero and the
    // rest of the buffer is untouched.
    const std::int32_t channels = std::clamp(streamInfo->numOutputs, 0, kxMaxClearedChannels);
    for (std::int32_t c = 0; c < channels; ++c)
        if (outputs[c])
            std::fill(outputs[c] + offset, outputs[c] + offset + numSamples, 0.0f);
}

void kxDSP::processFrame(float**, float**) noexcept {}

bool kxDSP::midiEvent(const void*)
{
    return false;
}

bool kxDSP::midiEventOnBus(const void* event, std::int32_t)
{
    // Overriding midiEvent alone is therefore enough for a DSP that does not care about the bus.
    return midiEvent(event);
}

bool kxDSP::queryFlag()
{
    return true;
}

std::int64_t kxDSP::queryValue()
{
    return 0;
}

std::int64_t kxDSP::querySecondValue()
{
    return 0;
}

void kxDSP::idle()
{
    // An override of idle has to call this one if its observer is to keep receiving dspIdle.
    if (listener)
        listener->dspIdle();
}

std::int64_t kxDSP::getNumParameters(std::int32_t which)
{
    if (which == 0)
        return numMainParameters;
    if (which == 1)
        return numParameters;
    return 0;
}

std::int64_t kxDSP::findParameter(const char* name, std::int32_t hint)
{
    if (!name)
        return -1;
    // A hint outside the table falls back to 0. With 10 parameters and hint 7 the order is 7, 8,
    // 9, then 0 to 6, so each index is tried at most once and, among equal names, the first one
    // from the hint onwards wins.
    const std::int64_t start = (hint >= 0 && hint < numParameters) ? hint : 0;
    auto matches = [&](std::int64_t i) {
        const kxParameterInfo* info = getParameterInfo(i);
        return info && info->name && std::strcmp(info->name, name) == 0;
    };
    for (std::int64_t i = start; i < numParameters; ++i)
        if (matches(i))
            return i;
    for (std::int64_t i = 0; i < start; ++i)
        if (matches(i))
            return i;
    return -1;
}

void kxDSP::setParameter(std::int64_t index, float value)
{
    if (!isValidParameterIndex(index))
        return;
    // Relaxed atomic: an instrument's audio thread shows values (its current step) while
    // the host's thread reads and copies them.
    std::atomic_ref<float>(values[index]).store(value, std::memory_order_relaxed);
    // Told after the store and on the calling thread, so an observer that reads the parameter back
    // finds the new value, unless another thread has since written it.
    if (listener)
        listener->dspEvent(this, kxEventParameterChanged, index, nullptr, 0, value);
}

std::int32_t kxDSP::getParameterGroup(std::int64_t index)
{
    const kxParameterInfo* info = getParameterInfo(index);
    return info ? info->group : 0;
}

float kxDSP::getParameter(std::int64_t index)
{
    return isValidParameterIndex(index) ? std::atomic_ref<float>(values[index]).load(std::memory_order_relaxed) : 0.0f;
}

float kxDSP::getParameterExtra(std::int64_t, std::int32_t* extra)
{
    if (extra)
        *extra = 0;
    return 0.0f;
}

std::int32_t kxDSP::queryIndex()
{
    return -1;
}

void kxDSP::resetToDefaults()
{
    if (!parameterTable || !values)
        return;
    // Reads the static table directly, so an overridden getParameterInfo is not asked here, unlike
    // in initParameters. setParameter is not called either, so whatever a subclass derives from
    // its parameters is not recomputed by this call.
    for (std::int64_t i = 0; i < numParameters; ++i)
        values[i] = parameterTable[i].defaultValue;
}

bool kxDSP::querySecondFlag()
{
    return true;
}

bool kxDSP::hasDynamicDescriptor(std::int64_t)
{
    return false;
}

const kxParameterInfo* kxDSP::getParameterInfo(std::int64_t index)
{
    if (!parameterTable || index < 0 || index >= numParameters)
        return nullptr;
    return &parameterTable[index];
}

bool kxDSP::isSelfWrittenParameter(std::int64_t)
{
    return false;
}

bool kxDSP::isParameterExcluded(std::int64_t)
{
    return false;
}

void kxDSP::setMute(bool) {}

void kxDSP::initParameters(const kxParameterInfo* table, std::int64_t numMain, std::int64_t numAll)
{
    // Raised to at least 0 first because std::clamp below needs its upper bound not to be under
    // its lower one. A main count of 12 with 8 parameters in all becomes 8.
    numAll = std::max<std::int64_t>(numAll, 0);
    parameterTable = table;
    numParameters = numAll;
    numMainParameters = std::clamp<std::int64_t>(numMain, 0, numAll);

    // The array is made once; a later table with more entries grows it (keeping the
    // values) rather than writing past its end.
    if (!values || numAll > valueCapacity)
    {
        // At least one element is made, so values is non-null even for an empty table. make_unique
        // zeroes the array, so a new entry without a descriptor reads 0.
        auto grown = std::make_unique<float[]>(static_cast<std::size_t>(std::max<std::int64_t>(numAll, 1)));
        if (values)
            std::copy(values.get(), values.get() + valueCapacity, grown.get());
        values = std::move(grown);
        // The capacity never shrinks: after a table of 20, one of 8 and then one of 15 both reuse
        // the same array.
        valueCapacity = std::max<std::int64_t>(numAll, 1);
    }
    // Runs after the table and counts are set, since getParameterInfo checks against them. Called
    // from a constructor, the virtual call reaches only the class being constructed, not an
    // override in a class derived from it.
    for (std::int64_t i = 0; i < numAll; ++i)
        if (const kxParameterInfo* info = getParameterInfo(i))
            values[i] = info->defaultValue;
}

void kxDSP::resetParameterToDefault(std::int64_t index)
{
    if (!isValidParameterIndex(index))
        return;
    if (const kxParameterInfo* info = getParameterInfo(index))
        values[index] = info->defaultValue;
}

void kxDSP::setListener(kxObserver* observer)
{
    listener = observer;
}

} // namespace Fenn::Q7M
