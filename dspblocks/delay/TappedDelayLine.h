#pragma once

#include <cstdint>
#include <vector>

namespace Znt {

// A single-channel delay line of 2^17 samples with one main input and output, two
// input taps that add into the line at their own distances from the write point
// and two output taps that read it at theirs: the building block of the matrix
// reverb's network. Every input and tap passes a one-pole low-pass and a gain.
// Distances are whole samples (no interpolation). Changing any distance mutes the
// line while it writes zeros for the shorter of the old and new main delays, so a
// reconfigured network never plays stale audio.
//
// A value type without virtual operations; the buffer is allocated once by the
// constructor. Not thread-safe: its owner calls every operation, setters included,
// from the thread that processes it (or while processing is stopped).
class TappedDelayLine
{
public:
    /** Samples in the line; every index wraps through mask. */
    static constexpr std::uint32_t length = 131072;
    static constexpr std::uint32_t mask = length - 1;

    /** A silent line: main delay 131071, input taps at 0, output taps at 131071, input gain 0. */
    TappedDelayLine();

    /**
     * One sample: s enters the main input, a1 and a2 the input taps; the output taps
     * add into o1 and o2; answers the main output. While muted, zeros are written,
     * o1 and o2 are left alone and 0 is answered.
     */
    float process(float s, float a1, float a2, float& o1, float& o2) noexcept;

    /** Main delay in whole samples (truncated, taken modulo the length); a change mutes the
        line for the shorter of the old and new delays, plus one sample. */
    void setDelay(float samples) noexcept;
    /** The main delay D. */
    float getDelay() const noexcept;

    void setInputGain(float gain) noexcept { inputGain = gain; }
    /** Coefficient of the main input's low-pass: 0 passes the input, towards 1 darker. */
    void setInputDamping(float coefficient) noexcept { inputFilter.setCoefficient(coefficient); }

    /** Distance of an input tap from the write point; a change mutes the line. */
    void setInputTapDelay1(float samples) noexcept { setDistance(inputTap1.index, samples); }
    void setInputTapDelay2(float samples) noexcept { setDistance(inputTap2.index, samples); }
    void setInputTapGain1(float gain) noexcept { inputTap1.gain = gain; }
    void setInputTapGain2(float gain) noexcept { inputTap2.gain = gain; }
    void setInputTapDamping1(float coefficient) noexcept { inputTap1.filter.setCoefficient(coefficient); }
    void setInputTapDamping2(float coefficient) noexcept { inputTap2.filter.setCoefficient(coefficient); }

    /** Distance of an output tap from the write point; a change mutes the line. */
    void setOutputTapDelay1(float samples) noexcept { setDistance(outputTap1.index, samples); }
    void setOutputTapDelay2(float samples) noexcept { setDistance(outputTap2.index, samples); }
    void setOutputTapGain1(float gain) noexcept { outputTap1.gain = gain; }
    void setOutputTapGain2(float gain) noexcept { outputTap2.gain = gain; }
    void setOutputTapDamping1(float coefficient) noexcept { outputTap1.filter.setCoefficient(coefficient); }
    void setOutputTapDamping2(float coefficient) noexcept { outputTap2.filter.setCoefficient(coefficient); }

    /** Mutes the line for D + 1 samples. */
    void mute() noexcept { muteCountdown = mainDistance() + 1; }
    /** Zeroes the whole buffer at once; indices, mute and filter states stay. */
    void clear() noexcept;

    /** Distances of the taps from the write point. */
    std::uint32_t getInputTapDelay1() const noexcept { return distanceOf(inputTap1.index); }
    std::uint32_t getInputTapDelay2() const noexcept { return distanceOf(inputTap2.index); }
    std::uint32_t getOutputTapDelay1() const noexcept { return distanceOf(outputTap1.index); }
    std::uint32_t getOutputTapDelay2() const noexcept { return distanceOf(outputTap2.index); }
    /** Samples left in the current mute. */
    std::uint32_t getMuteCountdown() const noexcept { return muteCountdown; }

    /** A requested distance in whole samples: truncated toward zero, then taken modulo the
        length (negative ones too); a value that is no number counts as 0. */
    static std::uint32_t wholeDistance(float samples) noexcept;

private:
    // One-pole low-pass z = b z + (1 - b) v. Adding and taking away 1.0 flushes tiny
    // states to zero, so a decaying network never turns denormal.
    struct Smoother
    {
        float coefficient = 0.0f;
        float weight = 1.0f;
        float state = 0.0f;

        void setCoefficient(float b) noexcept
        {
            coefficient = b;
            weight = 1.0f - b;
        }
        float step(float v) noexcept
        {
            state = ((coefficient * state + weight * v) + 1.0f) - 1.0f;
            return state;
        }
    };

    struct Tap
    {
        std::uint32_t index;
        float gain = 1.0f;
        Smoother filter;
    };

    std::uint32_t distanceOf(std::uint32_t index) const noexcept { return (writeIndex - index) & mask; }
    std::uint32_t mainDistance() const noexcept { return (writeIndex - readIndex) & mask; }
    void setDistance(std::uint32_t& index, float samples) noexcept;

    std::vector<float> buffer;
    std::uint32_t muteCountdown = 0;
    std::uint32_t readIndex = 0;
    std::uint32_t writeIndex = mask;
    float inputGain = 0.0f;
    Smoother inputFilter;
    Tap inputTap1{mask, 1.0f, {}};
    Tap inputTap2{mask, 1.0f, {}};
    Tap outputTap1{0, 1.0f, {}};
    Tap outputTap2{0, 1.0f, {}};
};

/**
 * The small noise generator the matrix reverb draws its modulation from: a
 * three-word recurrence over state the caller owns. new x = ((x + 0xC381943A) XOR z)
 * + (y >> 1), new y = x, new z = y, all unsigned 32-bit; answers the new x. Users
 * take its low 16 bits times 1/65536 as a value in 0..1.
 */
std::uint32_t nextNoiseWord(std::uint32_t& x, std::uint32_t& y, std::uint32_t& z) noexcept;

} // namespace Znt
