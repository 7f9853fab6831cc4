#pragma once

#include <cstdint>

#include "dsplib/effects/shared/DispatchedEffect.h"
#include "dsplib/effects/shared/SwitchedDescriptor.h"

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
        : DispatchedEffect(parent, info), synced(initiallySynced), syncedInfo(entry, offType, onType), syncedIndex(index)
    {
    }

    bool synced; ///< the state of Sync

private:
    SwitchedDescriptor syncedInfo;
    std::int64_t syncedIndex;
};

} // namespace Fenn::Q7M
