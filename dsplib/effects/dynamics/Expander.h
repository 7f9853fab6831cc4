#pragma once

#include <cstdint>

#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/dynamics/DynamicsDetector.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A downward expander: below the threshold the gain falls as a power of the level, never
    below the floor that Range sets, so quiet noise between phrases drops away while the
    phrases pass untouched. Input and output peak meters and a gain-reduction meter.

    Threads: as every library effect; the meters may be read while process runs.
*/
class Expander : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Threshold = 0, ///< -40..0 dB: below it the gain falls
        Ratio,         ///< how steeply it falls (the expansion exponent 10 x^2)
        Range,         ///< 0..40 dB: the most it ever takes away
        Attack,        ///< 10 us .. 100 ms
        Release,       ///< 10 ms .. 10 s
        Output,        ///< -20..+20 dB
        NumParameters
    };

    /** The ratio shown as "1:2.0" (one decimal up to 0.906, none above). */
    class kxParameterTypeExpanderRatio : public Compressor::kxParameterTypeCompressorRatio
    {
    public:
        kxParameterTypeExpanderRatio();
        void valueToText(float value, char* text, std::size_t size) const override;
        /** Reads "1:4" or "4" as the ratio 4. */
        float textToNormalised(const char* text, float current) const override;
    };

    Expander(kxDSP_Parent* parent, kxStreamInfo* info);

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** One float each: 'imtl', 'imtr', 'omtl', 'omtr' peaks (halved on read) and 'rmet'
        the gain reduction (moves halfway back on read). */
    void* getData(std::uint32_t key, std::size_t* size) override;

private:
    void applyParameter(std::int64_t index, float value) override;

    void settleGlides() noexcept;

    BlockSmoothedValue threshold; ///< linear
    BlockSmoothedValue exponent;
    BlockSmoothedValue floorGain; ///< the lowest gain Range allows
    DynamicsDetector detector;
    float envelope = 1e-8f;
    float outputTarget = 1.0f;
    float outputSmoothed = 1.0f;

    StereoPeaks peaks;
    GainHold meter;
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
