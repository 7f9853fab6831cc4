#pragma once

#include <cstdint>
#include <vector>

namespace Znt {

// The matrix reverb's pre-delay, both channels at once. Per channel it computes what
// the TappedDelayLine the reverb used to set up computed: a main delay of 6000 at
// input gain 0, the input through a one-pole (with the +1 -1 flush) at gain 0.6 into
// the write point, and one undamped output tap at gain 1. With the main input at gain
// 0 a sample of the line is the filtered input alone, and the undamped tap returns
// (v + 1) - 1 of what it reads, so those are all that run. A change of the tap's
// distance mutes both channels for the main delay plus one sample, 6001 frames, as
// the line's did.
//
// Not thread-safe: its owner calls every operation from the thread that processes it.
class StereoPreDelay
{
public:
    /** Samples in each channel's line; every position wraps through mask. */
    static constexpr std::uint32_t length = 131072;
    static constexpr std::uint32_t mask = length - 1;
    /** Frames of the mute after a change of distance: the main delay plus one. */
    static constexpr std::uint32_t muteFrames = 6001;

    StereoPreDelay();

    /** Distance of the output tap in whole samples, as TappedDelayLine takes it; the first
        setting, and every change, mutes. */
    void setDistance(float samples) noexcept;
    /** Coefficient of the input's one-pole: 0 passes the input, towards 1 darker. */
    void setDamping(float coefficient) noexcept
    {
        this->coefficient = coefficient;
        weight = 1.0f - coefficient;
    }
    /** The next frames: left and right in, the tap's outputs out (0 while muted). */
    void process(const float* left, const float* right, float* outLeft, float* outRight, int frames) noexcept;
    /** Zeroes the lines; distance, mute and filter states stay. */
    void clear() noexcept;

    std::uint32_t getMuteCountdown() const noexcept { return muteCountdown; }

private:
    std::vector<float> ring; // the two channels' samples side by side
    std::uint32_t writePoint = mask;
    std::uint32_t distance = mask;
    std::uint32_t muteCountdown = 0;
    bool configured = false;
    float coefficient = 0.0f, weight = 1.0f;
    float stateLeft = 0.0f, stateRight = 0.0f;
};

} // namespace Znt
