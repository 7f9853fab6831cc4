#pragma once

#include <cstdint>

#include "dsplib/effects/eq/LightEQBandSet.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    The three-band design extended to a low shelf, two peaks, a high shelf and a
    one-pole low cut and high cut, stereo. It is a part, not a stand-alone effect: the
    reverbs and the second synth chain create it to shape their sound, which is why its
    cuts default to 100 Hz and 2 kHz and its default output is band-limited. It is
    neither in the library registry nor bridged.

    Threads: as every library effect; the curve keys are read from the display thread.
*/
class FourBandEQ : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the gains are +-15 dB at 0..1. */
    enum Parameter : std::int32_t
    {
        LowGain = 0,
        LowFreq, ///< 20..1000 Hz
        MidGain,
        MidFreq, ///< 40..16000 Hz
        MidQ,    ///< 0.5..10
        HiMidGain,
        HiMidFreq, ///< 40..16000 Hz
        HiMidQ,
        HighGain,
        HighFreq, ///< 2000..20000 Hz
        LowCut,   ///< one pole, 10..1000 Hz
        HighCut,  ///< one pole, 200..20000 Hz
        Output,   ///< -20..+20 dB
        NumParameters
    };

    /** The mid and high-mid peaks' parameters, for the band set. */
    static constexpr LightEQPeakParameters peakParameters[2] = {{MidGain, MidFreq, MidQ},
                                                                {HiMidGain, HiMidFreq, HiMidQ}};

    /** Keyed data: the point count (always 512) and the curve in dB (size 511 x 4,
        also under 'eqcv'). */
    static constexpr std::uint32_t curvePointsKey = 14;
    static constexpr std::uint32_t curveKey = 15;
    static constexpr std::int32_t curvePoints = 512;

    FourBandEQ(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, clears the filters and settles every glide. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void* getData(std::uint32_t key, std::size_t* size) override;

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The one-pole cuts' coefficients, gliding with the bands. */
    enum Cut : int
    {
        LowCutC = 0,
        HighCutC,
        NumCuts
    };

    /** The cuts' states of one channel. */
    struct CutState
    {
        float highCut = 0.0f;
        float lowCut = 0.0f; ///< the low part that the low cut removes
    };

    /** The shelves, the mid peak (band 0), the high-mid peak (band 1) and the cuts. */
    using Bands = LightEQBandSet<2, NumCuts, CutState>;

    template <bool Gliding>
    float processSample(Bands::Channel& channel, float x) const noexcept;
    template <bool Gliding>
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept;
    void computeCurve() noexcept;

    Bands bands;
    float lowCutHz = 0.0f;
    float highCutHz = 0.0f;
    std::int32_t points = curvePoints;
    float curve[curvePoints] = {};
};

} // namespace Fenn::Q7M
