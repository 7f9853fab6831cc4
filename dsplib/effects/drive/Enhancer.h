#pragma once

#include <cstdint>

#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Adds three components to the dry stereo signal: a mono bass (a two-pole low-pass of
    the channel sum with a dip of its first stage), a high-frequency boost per channel,
    and per channel synthetic harmonics, made by half-wave rectifying what lies above
    750 Hz and keeping what of the result lies above the High Freq crossover. With all
    three gains at 0 the output is the dry signal times the output gain.

    Threads: as every library effect.
*/
class Enhancer : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. The three gains act as the squares of
        their normalised values, not as decibels. */
    enum Parameter : std::int32_t
    {
        LowGain = 0,
        LowFreq, ///< 40..640 Hz
        HighGain,
        HighFreq, ///< 1..10 kHz: the boost's corner and the harmonics' crossover
        Harmonics,
        HarmPhase, ///< + or -: the harmonics added or subtracted
        Output,    ///< -100..0 dB
        NumParameters
    };

    Enhancer(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Clears the filters, sets the crossovers and settles every glide. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Channel
    {
        BandSplitter above750;  // fixed crossover: what is rectified
        BandSplitter aboveHigh; // at High Freq: what of the rectified signal is kept
        float h1 = 0.0f, h2 = 0.0f;
    };

    void applyHighFrequency() noexcept;
    float processChannel(Channel& channel, float x) noexcept;
    void settleGlides() noexcept;

    BlockSmoothedValue lowGain, highGain, harmonics, output;
    float lowCoefficient = 0.0f;
    float highFrequency = 0.0f; // fraction of the sample rate
    float highCoefficient = 0.0f;
    float highCorrection = 0.0f;
    std::int32_t changeCounter = 0;
    std::int32_t appliedCounter = 0;
    float bass1 = 0.0f, bass2 = 0.0f;
    Channel channels[2];
};

} // namespace Fenn::Q7M
