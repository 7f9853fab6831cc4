#pragma once

#include "framework/display/SampleProvider.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Tamber {

// What a module with curves offers the editor's displays: how many curves, a new
// provider for one, its name, and a data version that the module raises whenever a
// curve changes. The version is raised on whichever thread changes a parameter and
// read by the displays on the UI thread; a late increment only delays a redraw.
class ISampleDataProviderInterface
{
public:
    virtual ~ISampleDataProviderInterface() = default;

    /** Number of curves the module offers. */
    virtual int getNumWaveforms() = 0;

    /** A new provider of curve index with size points (where the module lets the display choose) and a display flag. */
    virtual std::unique_ptr<SampleProvider> getWaveformProvider(int index, int size, int flag) = 0;

    /** The name of curve index. */
    virtual std::string getWaveformName(int index) = 0;

    /** The current data version. */
    std::int32_t getDataVersion() const noexcept { return dataVersion_.load(std::memory_order_relaxed); }

    /** Marks the curves changed. Any thread. */
    void raiseDataVersion() noexcept { dataVersion_.fetch_add(1, std::memory_order_relaxed); }

protected:
    /** Sets the version (modules start at 1, so that a new provider computes at once). */
    void setDataVersion(std::int32_t version) noexcept { dataVersion_.store(version, std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> dataVersion_{0};
};

} // namespace Tamber
