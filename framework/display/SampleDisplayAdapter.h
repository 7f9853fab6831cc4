#pragma once

#include "framework/display/SampleProvider.h"

#include <cstdint>

namespace Tamber {

// A provider seen as a fixed number of display points: point i stands for the
// window of step source samples that starts at sample trunc((first point + i) ×
// step), and shows that window's peak (SampleProvider::getPeak). A step below 1
// spreads one sample over several points; a step above 1 lets a long sample or a
// fine table fit a narrow display. The adapter does not own its source, and keeps
// no copy: every read rescans its window. Channel choice, peak selection and the
// restart and finish of a curve pass through to the source.
//
// The editor's waveform display draws through one of these, and modules build
// their own decimating providers on it (a wavetable shows its table this way).
// UI thread, like every provider.
class SampleDisplayAdapter : public SampleProvider
{
public:
    SampleDisplayAdapter() = default;
    /** A view of points points over source (not owned, may be null) at step samples per point. */
    SampleDisplayAdapter(SampleProvider* source, std::uint64_t points, float step) noexcept;

    /**
     * Samples per point for showing sourceSamples samples on points points: the
     * quotient in float, 1 when there are no points or the quotient is 0.
     */
    static float stepFor(std::uint64_t sourceSamples, std::uint64_t points) noexcept;

    void setSource(SampleProvider* source) noexcept { source_ = source; }
    SampleProvider* getSource() const noexcept { return source_; }
    void setNumPoints(std::uint64_t points) noexcept { points_ = points; }
    std::uint64_t getNumPoints() const noexcept { return points_; }
    void setStep(float step) noexcept { step_ = step; }
    float getStep() const noexcept { return step_; }
    /** The scroll position, in points. */
    void setFirstPoint(std::uint64_t point) noexcept { firstPoint_ = point; }
    std::uint64_t getFirstPoint() const noexcept { return firstPoint_; }

    /** The number of points. */
    std::uint64_t getNumSamples() override { return points_; }
    /** The peak of point i's window; 0 without a source. */
    float getSample(std::uint64_t index) override;
    void selectPeaks(int selection) override;
    void restart() override;
    void finish() override;
    int getNumChannels() override;
    void setChannel(int channel) override;
    int getCurrentChannel() override;

private:
    SampleProvider* source_ = nullptr;
    std::uint64_t points_ = 0;
    float step_ = 1.0f;
    std::uint64_t firstPoint_ = 0;
};

} // namespace Tamber
