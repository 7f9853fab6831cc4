#pragma once

#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    The library's ten-band octave graphic equaliser (31 Hz to 16 kHz) with an output
    gain. A parallel bank: ten resonant band-passes and a low one-pole path whose
    weighted sum rebuilds the input when every band sits at its centre, so the centre
    setting is close to flat (not bit-exact). A band cut below its centre also lowers
    its neighbours' weights, as the overlapping bands of an analogue graphic do.

    Threads: as every library effect.
*/
class GraphicEQ : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; every band -12..+12 dB at 0..1. */
    enum Parameter : std::int32_t
    {
        Band31 = 0,
        Band63,
        Band125,
        Band250,
        Band500,
        Band1k,
        Band2k,
        Band4k,
        Band8k,
        Band16k,
        Output, ///< -20..+20 dB
        NumParameters
    };

    static constexpr int numBands = 10;
    static constexpr int numWeights = numBands + 1; ///< the band weights, then the output gain

    GraphicEQ(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Designs both banks for the rate and re-applies every parameter with every weight
        already at its target. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The weight a band (or, at numBands, the output) glides to. */
    float targetWeight(int index) const noexcept { return banks[0].target[index]; }
    /** The weight of a band at its centre position (0.318 for the output). */
    float centreWeight(int index) const noexcept { return banks[0].scale[index]; }

    /** The rate class that picks the bank's high-band corrections: 0 up to 46 kHz, 1 up
        to 65 kHz, then 2 or 3 for one halving of the rate, 4 or 5 for two. */
    static int rateClass(float sampleRate) noexcept;

private:
    void applyParameter(std::int64_t index, float value) override;

    /** One channel's bank, in single precision. */
    struct FilterBank
    {
        float x1, x2; // the two previous input samples
        float low, lowCoefficient, lowInputFactor;
        float d[numBands]; // first feedback coefficient per band
        float e[numBands]; // second feedback coefficient per band
        float y1[numBands], y2[numBands];
        float current[numWeights];
        float target[numWeights];
        float scale[numWeights];
        float smoothing;

        void design(float sampleRate) noexcept;
        float process(float x, int turn) noexcept;
    };

    void applyWeight(int index) noexcept;

    FilterBank banks[2] = {};
    int turn = numWeights - 1; // the weight that glides at the next sample
    bool settled = false;
};

} // namespace Fenn::Q7M
