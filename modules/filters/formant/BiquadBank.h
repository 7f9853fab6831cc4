#pragma once

#include "dspblocks/filters/BiquadFilter.h"

#include <array>

namespace Znt::Vowel {

// A bank of up to five parallel bands, each one engine biquad weighted by its own
// gain: the formants of a vowel summed into one output. The bands run one after
// another over a block, each adding into the same outputs, on both channels' states.
// Fixed storage: nothing is allocated after construction; used on one thread at a time.
class BiquadBank
{
public:
    using Band = Tamber::Dsp::BiquadFilter<float, float>;

    /** The bands a bank can hold: the five formants of a vowel. */
    static constexpr int maxBands = 5;

    /**
     * Prepares bandCount bands (at most maxBands) for rate: no design yet, clear states,
     * the denormal guard +1e-24, every band disabled with gain 1.
     */
    void init(float rate, int bandCount = maxBands) noexcept;

    /** A new rate: every band clears its states and redesigns its type exactly. */
    void setSampleRate(float rate);

    /** Silence in every band; designs, gains and the guards' signs stay. */
    void clear() noexcept;

    /** Adds the bank's output for frames samples of both channels to outL and outR (not the inputs). */
    void processAdd(const float* inL, const float* inR, float* outL, float* outR, int frames) noexcept;

    /** The mono sum of the enabled bands for one sample, on the left states and without the guard. */
    float processSample(float x) noexcept;

    int getCount() const noexcept { return count; }
    float getSampleRate() const noexcept { return sampleRate; }
    Band& band(int index) noexcept { return bands[static_cast<std::size_t>(index)]; }
    const Band& band(int index) const noexcept { return bands[static_cast<std::size_t>(index)]; }
    /** Only enabled bands take part; a disabled one keeps its state. */
    void setEnabled(int index, bool on) noexcept { enabled[static_cast<std::size_t>(index)] = on; }
    bool isEnabled(int index) const noexcept { return enabled[static_cast<std::size_t>(index)]; }
    void enableAll() noexcept;
    /** Linear weight of a band's output. */
    void setGain(int index, float gain) noexcept { gains[static_cast<std::size_t>(index)] = gain; }
    float getGain(int index) const noexcept { return gains[static_cast<std::size_t>(index)]; }

private:
    std::array<Band, maxBands> bands;
    std::array<bool, maxBands> enabled{};
    std::array<float, maxBands> gains{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int count = 0;
    float sampleRate = 44100.0f;
};

} // namespace Znt::Vowel
