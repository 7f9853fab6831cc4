/*
 * Keeps the parameter slots of a part in one array: the main parameters by index, then mute, then
 * solo. allocateSlots needs dsp to be set already, and slotFor answers null until it has run.
 */
#include "dsplib/patch/patch/Q7PartEntry.h"

#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

Q7PartEntry::~Q7PartEntry()
{
    if (dsp)
        dsp->release();
}

void Q7PartEntry::allocateSlots()
{
    const std::int64_t count = dsp ? dsp->getNumParameters(0) : 0;
    // A count outside 1..65535 is taken as no main parameters. The array then has two slots, mute
    // at 0 and solo at 1, so the two codes work even without a DSP.
    numMainParameters = static_cast<std::int32_t>(count > 0 && count < 0x10000 ? count : 0);
    slots = std::make_unique<Q7PartParameterSlot[]>(static_cast<std::size_t>(numMainParameters) + 2);
    for (std::int32_t i = 0; i < numMainParameters; ++i)
        slots[i].value.store(dsp->getParameter(i), std::memory_order_relaxed);
    slots[numMainParameters].value.store(mute.load() ? 1.0f : 0.0f, std::memory_order_relaxed);
    slots[numMainParameters + 1].value.store(solo.load() ? 1.0f : 0.0f, std::memory_order_relaxed);
}

Q7PartParameterSlot* Q7PartEntry::slotFor(std::int32_t parameter) noexcept
{
    if (!slots)
        return nullptr;
    if (parameter == kxPartMuteCode)
        return &slots[numMainParameters];
    if (parameter == kxPartSoloCode)
        return &slots[numMainParameters + 1];
    if (parameter >= 0 && parameter < numMainParameters)
        return &slots[parameter];
    return nullptr;
}

Q7PartListEntry::~Q7PartListEntry()
{
    if (owned && entry)
        delete entry;
}

} // namespace Fenn::Q7M
