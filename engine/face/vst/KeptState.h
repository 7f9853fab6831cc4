#pragma once

#include "engine/face/vst/PendingState.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace Tamber {

// A state the host gave that the engine could not use: it has no data to load it with
// (none installed, a damaged archive) or it declined it (of a later version, too large).
// The host's data all the same: the face keeps it, byte for byte, with the host values it
// brings, and gives it back whenever the host saves, so that a session opened where the
// data is missing and saved again opens whole once the data is back. A host writing a
// parameter meanwhile (its automation, its own restore) changes that value in what is
// kept and nothing else. The state stands for the instance until the engine takes
// another state or its own state changes from inside: a preset loaded, anything edited
// (the engine's own state text, noted when the state was kept, is then another).
//
// Threads: keep, copyWhileStanding and forget on the UI thread or under the host's engine
// call lock, where chunks are set and got; hostValue, noteHostWrite, release and stands on
// any thread, the audio thread too (no lock, no allocation).
class KeptState
{
public:
    /**
     * Rewrites a kept text with the host's writes in it (the engine knows its format);
     * false leaves the text as it came.
     */
    using WriteHostValues = std::function<bool(std::string& text, const PendingState::HostWrites& writes)>;

    /**
     * Keeps text with the host values it brings (one entry per host parameter, so that
     * each may be written); ownState is the engine's own state text now.
     */
    void keep(std::string text, PendingState::HostValues hostValues, std::string ownState);

    /**
     * While the state stands and the engine's own state text is still the one it had when
     * the state was kept: copies the kept text into out, with the host's writes put in by
     * writeValues when there are any, true. Otherwise forgets the state (out untouched), false.
     */
    bool copyWhileStanding(const std::string& ownState, std::string& out, const WriteHostValues& writeValues = {});

    /** While the state stands, the host's value of parameter index: its last write, else the state's; false otherwise.
     */
    bool hostValue(std::size_t index, float& value) const noexcept;

    /** While the state stands, a host write to parameter index becomes its value in the state; false otherwise. */
    bool noteHostWrite(std::size_t index, float value) noexcept;

    /** The state no longer stands for the instance; it is forgotten at the next copy. */
    void release() noexcept { standing.store(false, std::memory_order_release); }

    /** True while a kept state stands for the instance. */
    bool stands() const noexcept { return standing.load(std::memory_order_acquire); }

    /** Drops the state. */
    void forget();

private:
    // The text and its host values, which hosts read without a lock.
    PendingState store;
    std::string ownStateWhenKept;
    std::atomic<bool> standing{false};
};

} // namespace Tamber
