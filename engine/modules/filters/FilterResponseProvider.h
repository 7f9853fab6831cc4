#pragma once

#include "framework/display/SampleProvider.h"

#include <cstdint>
#include <vector>

namespace Znt {

class ZntFilter;

// The response curve every filter module offers the editor: 256 dB values from
// note 0 to note 128 of the default tuning scale, analysed from the module's
// 2048-sample impulse response with a 4096-point FFT. It recomputes only when the
// display hands it a new data version. It holds a plain pointer to its module, so
// the display drops it before the module goes (UI thread, like everything here).
class FilterResponseProvider : public Tamber::SampleProvider
{
public:
    /** Points of the curve. */
    static constexpr std::size_t numPoints = 256;
    /** Samples of impulse response analysed. */
    static constexpr std::size_t impulseLength = 2048;

    /** A provider of module's response, computed at once when the module's data version is not 0. */
    explicit FilterResponseProvider(ZntFilter& module);

    std::uint64_t getNumSamples() override { return numPoints; }
    /** Point index in dB (0 outside the curve). */
    float getSample(std::uint64_t index) override;
    /** Recomputes the curve from the module's current values, then the base's notice. */
    void onDataChanged() override;

    const std::vector<float>& getValues() const noexcept { return values; }

private:
    ZntFilter* module;
    std::vector<float> values;
};

} // namespace Znt
