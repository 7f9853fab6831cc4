/*
 * Lines are stored in one slot per kind under a mutex, and reading joins the slots in enum order.
 */
#include "engine/face/vst/InstanceNotices.h"

#include <utility>

namespace Tamber {

void InstanceNotices::show(Kind kind, std::vector<std::string> lines)
{
    const std::lock_guard lock(mutex);
    std::vector<std::string>& slot = standing[static_cast<std::size_t>(kind)];
    // Unchanged lines leave the counter alone, so clearing an already empty slot, as an accepted
    // sample rate does, causes no redraw.
    if (slot == lines)
        return;
    slot = std::move(lines);
    changes.fetch_add(1, std::memory_order_acq_rel);
}

bool InstanceNotices::shows(Kind kind) const
{
    const std::lock_guard lock(mutex);
    return !standing[static_cast<std::size_t>(kind)].empty();
}

std::vector<std::string> InstanceNotices::lines() const
{
    const std::lock_guard lock(mutex);
    std::vector<std::string> all;
    for (const std::vector<std::string>& slot : standing)
        all.insert(all.end(), slot.begin(), slot.end());
    return all;
}

} // namespace Tamber
