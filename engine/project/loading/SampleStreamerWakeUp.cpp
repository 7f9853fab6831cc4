/*
 * Passes the wake-up call through one process-wide atomic pointer.
 */
#include "engine/project/loading/SampleStreamerWakeUp.h"

#include <atomic>

namespace Znt {

namespace {

std::atomic<SampleStreamerWakeUp> installedWakeUp{nullptr};

} // namespace

void setSampleStreamerWakeUp(SampleStreamerWakeUp wakeUp) noexcept
{
    installedWakeUp.store(wakeUp);
}

void wakeSampleStreamer() noexcept
{
    // Loaded once, so a concurrent removal cannot null it between test and call.
    if (const SampleStreamerWakeUp wakeUp = installedWakeUp.load())
        wakeUp();
}

} // namespace Znt
