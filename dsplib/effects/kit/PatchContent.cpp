/*
 * Keeps one process-wide pointer, not owned; install's release store pairs with installed's
 * acquire load, so readers see writes made before installing.
 */
#include "dsplib/effects/kit/PatchContent.h"

#include <atomic>

namespace Fenn::Q7M {

namespace {

std::atomic<PatchContent*> installedPatchContent{nullptr};

} // namespace

void PatchContent::install(PatchContent* access) noexcept
{
    installedPatchContent.store(access, std::memory_order_release);
}

PatchContent* PatchContent::installed() noexcept
{
    return installedPatchContent.load(std::memory_order_acquire);
}

} // namespace Fenn::Q7M
