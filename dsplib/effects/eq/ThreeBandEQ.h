#pragma once

#include <cstdint>

#include "dsplib/effects/eq/LightEQBandSet.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    The library's light stereo equaliser: a low shelf, a mid peak of adjustable width
    and a high shelf, each +-15 dB, an output gain and a hidden mono mode. Two one-pole
    shelves and one state-variable band-pass per channel, every coefficient gliding per
    block; a flat mid stage costs nothing once settled, so the centre settings pass the
    input bit for bit. It draws an approximate response curve for displays (getData 10)
    without evaluating its filters. The synth chains run it in place in their EQ slot.

    Threads: as every library effect; the curve keys are read from the display thread.
*/
class ThreeBandEQ : public DispatchedEffect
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
        HighGain,
        HighFreq, ///< 2000..20000 Hz
        Output,   ///< -20..+20 dB
        MonoMode, ///< hidden: the left output's signal to both outputs
        NumParameters,
        NumMainParameters = MonoMode
    };

    /** The mid peak's parameters, for the band set. */
    static constexpr LightEQPeakParameters peakParameters[1] = {{MidGain, MidFreq, MidQ}};

    /** Keyed data: the curve's point count (read and set), the curve in dB (size
        (points - 1) x 4) and six markers for a display (size 24). */
    static constexpr std::uint32_t curvePointsKey = 9;
    static constexpr std::uint32_t curveKey = 10;
    static constexpr std::uint32_t markersKey = 11;
    static constexpr std::int32_t maxCurvePoints = 512;

    ThreeBandEQ(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, clears the filters and settles every glide. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** In mono mode the signal is taken from the first output channel, in place. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Key 9: a point count of 1..512; other counts and keys are refused. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** The mid stage's damping as set: doubled for a cut. */
    float midDamping() const noexcept { return bands.peakDamping(0); }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The shelves and the mid peak (band 0). */
    using Bands = LightEQBandSet<1>;

    /** One sample of one channel with the coefficients in use. */
    template <bool Gliding, bool MidOn>
    float processSample(Bands::Channel& channel, float x) const noexcept;
    /** A block of one (mono) or two channels; the glide advances once per sample. */
    template <bool Gliding, bool MidOn>
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept;
    void computeCurve() noexcept;

    bool mono = false;
    Bands bands;
    std::int32_t curvePoints = maxCurvePoints;
    float curve[maxCurvePoints] = {};
    std::int32_t markers[6] = {};
};

} // namespace Fenn::Q7M
