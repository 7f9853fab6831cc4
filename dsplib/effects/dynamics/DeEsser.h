#pragma once

#include <cstdint>

#include "dspblocks/filters/BandSplitter.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A de-esser: each channel is split at a tunable frequency into a low and a high band,
    and the high band (the sibilance) is limited to a threshold while the low band passes
    untouched; the two bands add up to an all-pass copy of the input. "Key Listen" outputs
    the high band alone. Publishes its gain for a meter (key 5).

    Threads: as every library effect; the meter may be read while process runs.
*/
class DeEsser : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0, ///< Key Listen: off, or on to hear the high band alone
        Freq,     ///< Tune, 1..16 kHz; the split lies at 0.75 of it
        Thresh,   ///< -60..0 dB: the level the high band is held to
        Pressure, ///< 0..20 dB: the high band's gain below the threshold
        NumParameters
    };

    /** Key of the meter in getData. */
    static constexpr std::uint32_t meterKey = 5;

    DeEsser(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Clears the splitters, re-applies the parameters and restarts the gain and meter. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Key 5: the lowest gain since the last read, or the last value again when the gain
        did not fall since. */
    void* getData(std::uint32_t key, std::size_t* size) override;

private:
    void applyParameter(std::int64_t index, float value) override;

    enum Output : std::int32_t
    {
        Bands = 1, ///< low + limited high
        Listen = 2 ///< the high band alone
    };

    /** A meter hold above any gain: no new minimum since the last read. */
    static constexpr float noNewMinimum = 2.0f;

    std::int32_t mode = Bands;
    float crossover = 0.0f; ///< fraction of Nyquist
    float appliedCrossover = -1.0f;
    float inverseThreshold = 1.0f;
    float pressureGain = 1.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    float gain = 1.0f;
    float meterHold = noNewMinimum;
    float meterValue = 1.0f;
    BandSplitter splitterLeft, splitterRight;
};

} // namespace Fenn::Q7M
