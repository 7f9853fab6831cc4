#pragma once

#include "framework/display/SampleProvider.h"

#include <cstdint>
#include <vector>

namespace Tamber {

// A ring of display points that scripts write: each slot holds a positive and a
// negative peak. shiftSamples moves the ring on by one and answers the slot that now
// shows as the newest (last) point, which the script then writes with setSample. A
// new ring shows a parabolic ramp (slot i at i² / n²) and its mirror until written.
// The waveform display's own curve. UI thread.
class SampleRingProvider : public SampleProvider
{
public:
    explicit SampleRingProvider(std::uint64_t points);

    std::uint64_t getNumSamples() override { return positive_.size(); }
    /** Display point index: the negative peak under negative-peak selection, else the positive one; 0 past the ring. */
    float getSample(std::uint64_t index) override;
    /** Slot index (the channel is ignored): 0 clears both peaks, a positive value sets the positive one, any other the
     * negative one. */
    void setSample(int channel, std::uint64_t index, float value) override;
    /** Answers the write position, then moves it on by one (round the ring). */
    int shiftSamples() override;

private:
    std::vector<float> positive_;
    std::vector<float> negative_;
    std::int32_t writePosition_ = 0;
};

} // namespace Tamber
