#pragma once

#include "framework/display/SampleProvider.h"

#include <cstdint>
#include <vector>

namespace Znt::Filter {

class ZntSvf;

// The response curve of the state-variable filters: 256 dB values half a semitone
// apart on the default tuning scale (point i at note i/2), read from the unwindowed
// 4096-point spectrum of 4096 samples of the module's impulse response. The filter
// rings briefly enough that no window is needed, and the points reach up to note
// 127.5. It recomputes only when the display hands it a new data version; it holds a
// plain pointer to its module, so the display drops it before the module goes (UI
// thread, like everything here).
class SvfResponseProvider : public Tamber::SampleProvider
{
public:
    /** Points of the curve. */
    static constexpr std::size_t numPoints = 256;
    /** Samples of impulse response analysed. */
    static constexpr std::size_t impulseLength = 4096;

    /** A provider of module's response, computed at once (the module's data version is never 0). */
    explicit SvfResponseProvider(ZntSvf& module);

    std::uint64_t getNumSamples() override { return numPoints; }
    /** Point index in dB (0 outside the curve). */
    float getSample(std::uint64_t index) override;
    /** Recomputes the curve from the module's current values and settings, then the base's notice. */
    void onDataChanged() override;

    /** The frequency in Hz of point index: note index/2 of the default tuning scale. */
    static float frequencyOfPoint(std::size_t index) noexcept;

    const std::vector<float>& getValues() const noexcept { return values; }

private:
    ZntSvf* module;
    std::vector<float> values;
};

} // namespace Znt::Filter
