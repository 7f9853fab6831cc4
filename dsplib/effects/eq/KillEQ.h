#pragma once

#include <cstdint>

#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    The library's DJ-style three-band isolator: two allpass-complementary crossovers
    split the signal into low, mid and high bands that add back up to an allpass of the
    input; each band has a gain and a "Kill" switch that mutes it (gliding, so a kill
    does not click), and one offset moves both crossovers together.

    Threads: as every library effect.
*/
class KillEQ : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Low = 0, ///< Thru or Kill
        Mid,
        High,
        LowGain, ///< -100..+12 dB, 0.5 about 0 dB at the default Output
        LowFreq, ///< 50..800 Hz
        MidGain,
        HighFreq, ///< 500..8000 Hz
        HighGain,
        FreqOffset, ///< -100..+100 %: both crossovers divided or multiplied by up to 256
        Output,     ///< -20..+20 dB
        NumParameters
    };

    KillEQ(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Resets the crossovers, re-applies the parameters and settles the gains. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The crossovers as fractions of Nyquist, as set (applied at the next block). */
    float lowCrossover() const noexcept { return crossover[0]; }
    float highCrossover() const noexcept { return crossover[1]; }
    /** The factor every band gain is scaled by: 0.4 at Output 0, 4 at 0.5, 40 at 1. */
    float outputFactor() const noexcept { return output; }
    /** The gain a band glides to (Low, Mid or High). */
    float targetGain(Parameter band) const noexcept { return gains[band].target; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void applyGain(int band) noexcept;
    void applyCrossover(int which) noexcept;
    void applyCrossovers() noexcept;

    std::uint32_t changeCounter = 0;
    std::uint32_t appliedCounter = 0;
    bool gliding = false;
    BlockSmoothedValue gains[3]; // low, mid, high
    float crossover[2] = {};     // low, high: fractions of Nyquist
    float output = 0.0f;
    BandSplitter lowLeft, highLeft, lowRight, highRight;
};

} // namespace Fenn::Q7M
