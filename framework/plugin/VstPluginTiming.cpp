/*
 * Answers timing queries through one atomic reader pointer shared by all plugin instances.
 */
#include "framework/plugin/VstPluginTiming.h"

#include <atomic>

namespace Tamber {

namespace {

std::atomic<VstPluginTimingReader> installedTimingReader{nullptr};

} // namespace

void setVstPluginTimingReader(VstPluginTimingReader reader) noexcept
{
    installedTimingReader.store(reader, std::memory_order_release);
}

VstPluginTiming readVstPluginTiming(const VstPlugin* plugin)
{
    // The local copy is both tested and called, so a concurrent install takes effect from the next
    // query.
    const VstPluginTimingReader reader = installedTimingReader.load(std::memory_order_acquire);
    if (plugin == nullptr || reader == nullptr)
        return {};
    return reader(*plugin);
}

} // namespace Tamber
