/*
 * Wraps a PendingState whose text is never applied here, only copied back, and gates it with an
 * atomic flag. Lowering the flag is enough to end the state on any thread; the text is freed
 * later, because freeing may spin until readers leave.
 */
#include "engine/face/vst/KeptState.h"

#include <utility>

namespace Tamber {

void KeptState::keep(std::string text, PendingState::HostValues hostValues, std::string ownState)
{
    // Down while the texts change: a host value read meanwhile is the engine's own.
    standing.store(false, std::memory_order_release);
    store.publish(std::move(text), std::move(hostValues));
    ownStateWhenKept = std::move(ownState);
    standing.store(true, std::memory_order_release);
}

bool KeptState::copyWhileStanding(const std::string& ownState, std::string& out, const WriteHostValues& writeValues)
{
    if (!store.isPending())
        return false;
    std::string kept;
    if (stands() && ownState == ownStateWhenKept && store.copyWaiting(kept))
    {
        // Read after the text was copied, so a write noted in between is still put in.
        const PendingState::HostWrites writes = store.hostWrites();
        if (!writes.empty() && writeValues)
            writeValues(kept, writes);
        out = std::move(kept);
        return true;
    }
    forget();
    return false;
}

bool KeptState::hostValue(std::size_t index, float& value) const noexcept
{
    // After release the text still waits in the store, so the flag must be checked first.
    return stands() && store.readHostValue(index, value);
}

bool KeptState::noteHostWrite(std::size_t index, float value) noexcept
{
    return stands() && store.noteHostWrite(index, value);
}

void KeptState::forget()
{
    standing.store(false, std::memory_order_release);
    store.clear();
    ownStateWhenKept.clear();
    ownStateWhenKept.shrink_to_fit();
}

} // namespace Tamber
