/*
 * Holds one process-wide function pointer, atomic so that installing it and calling it may happen
 * on different threads.
 */
#include "engine/project/loading/BackgroundSampleLoader.h"

#include <atomic>

namespace Znt {

namespace {

std::atomic<BackgroundSampleLoaderStarter> installedStarter{nullptr};

} // namespace

void setBackgroundSampleLoaderStarter(BackgroundSampleLoaderStarter starter) noexcept
{
    installedStarter.store(starter);
}

bool startBackgroundSampleLoader(std::uint32_t queueSize)
{
    // Loaded once, so the pointer tested is the pointer called.
    const auto starter = installedStarter.load();
    if (starter == nullptr)
        return false;
    starter(queueSize);
    return true;
}

} // namespace Znt
