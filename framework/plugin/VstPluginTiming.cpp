#include "framework/plugin/VstPluginTiming.h"

#include <atomic>

namespace Tamber {

namespace {

std::atomic<VstPluginTimingReader> installedReader{nullptr};

} // namespace

void setVstPluginTimingReader(VstPluginTimingReader reader) noexcept
{
    installedReader.store(reader, std::memory_order_release);
}

VstPluginTiming readVstPluginTiming(const VstPlugin* plugin)
{
    const VstPluginTimingReader reader = installedReader.load(std::memory_order_acquire);
    if (plugin == nullptr || reader == nullptr)
        return {};
    return reader(*plugin);
}

} // namespace Tamber
