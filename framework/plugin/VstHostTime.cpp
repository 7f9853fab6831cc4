/*
 * Routes host time queries through one process-wide atomic function pointer.
 */
#include "framework/plugin/VstHostTime.h"

#include <atomic>

namespace Tamber {

namespace {

std::atomic<VstHostTimeReader> installedHostTimeReader{nullptr};

} // namespace

void setVstHostTimeReader(VstHostTimeReader reader) noexcept
{
    installedHostTimeReader.store(reader, std::memory_order_release);
}

const VstTimeInfo* readVstHostTime(VstPlugin* plugin, std::int32_t filter)
{
    // One load serves both the null test and the call, so a reader removed in between cannot make
    // the call null.
    const VstHostTimeReader reader = installedHostTimeReader.load(std::memory_order_acquire);
    if (plugin == nullptr || reader == nullptr)
        return nullptr;
    return reader(*plugin, filter);
}

} // namespace Tamber
