#pragma once

#include "engine/project/parameters/ParameterRecord.h"
#include "engine/project/parameters/ParameterTargets.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Znt {

// The pending actions of parameter links: one slot per destination parameter holding
// the action and the control ticks still to wait, packed into one atomic word. A newer
// action for a destination replaces the older one.
//
// Threads. queue runs on whichever thread sets a parameter; process and clear run on
// the audio thread's control tick; resize runs on the UI thread while no tick runs.
class LinkActionQueue
{
public:
    /** Slots for count destinations; those below both sizes keep their action. Forgets the pending mark. */
    void resize(std::size_t count);

    /** Queues the link's action for its destination; a destination without a slot is ignored. */
    void queue(const ParameterLink& link) noexcept;

    /** Counts waiting actions down and carries out those that are due. */
    void process(ParameterLinkActions& actions) noexcept;

    /** Drops every pending action. */
    void clear() noexcept;

private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> slots;
    std::size_t slotCount = 0;
    std::atomic<bool> pending{false};
};

} // namespace Znt
