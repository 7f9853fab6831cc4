#pragma once

#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    A DispatchedEffect one of whose parameters, a rate or a time, is a frequency or a
    length while Sync is off and a tempo division while it is on. That parameter is
    reported dynamic, and getParameterInfo hands out this instance's copy of its entry
    with the type the switch calls for; the effect keeps synced up to date.
*/
class SyncedParameterEffect : public DispatchedEffect
{
public:
    bool hasDynamicDescriptor(std::int64_t index) override { return index == syncedIndex; }

    const kxParameterInfo* getParameterInfo(std::int64_t index) override
    {
        return index == syncedIndex ? syncedInfo.get(synced) : kxDSP::getParameterInfo(index);
    }

protected:
    /** The parameter at index, whose table entry is entry, takes offType and, synced, onType. */
    SyncedParameterEffect(kxDSP_Parent* parent, kxStreamInfo* info, std::int64_t index, const kxParameterInfo& entry,
                          const kxParameterType& offType, const kxParameterType& onType, bool initiallySynced) noexcept
        : DispatchedEffect(parent, info), synced(initiallySynced), syncedInfo(entry, offType, onType),
          syncedIndex(index)
    {
    }

    /** Takes Sync's state and sets the synced parameter again, as its value now reads in
        the other type; the listener hears of the new descriptor when the state changed, or
        always with tellUnchanged. */
    void setSynced(bool on, bool tellUnchanged = false)
    {
        const bool was = synced;
        synced = on;
        setParameter(syncedIndex, getParameter(syncedIndex));
        if ((tellUnchanged || synced != was) && listener)
            listener->dspEvent(this, kxEventDescriptorChanged, syncedIndex, nullptr, 0, 0.0f);
    }

    bool synced; ///< the state of Sync

private:
    SwitchedDescriptor syncedInfo;
    std::int64_t syncedIndex;
};

} // namespace Fenn::Q7M
