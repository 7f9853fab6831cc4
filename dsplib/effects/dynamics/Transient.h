#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/filters/CascadeFilter.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A transient shaper: boosts or cuts the attack of notes and the sustain behind them,
    independently, by comparing fast and slow followers of high-passed detector signals,
    with an optional hard limit at full scale. Meters: input and output peaks, the gain
    ('rmet') and the limiter ('lmet').

    Threads: as every library effect; the meters may be read while process runs.
*/
class Transient : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last six are hidden. */
    enum Parameter : std::int32_t
    {
        Attack = 0,            ///< -100 % softens .. +100 % sharpens the start of notes
        AttackLength,          ///< 0..100 %: how long a start counts as attack
        Sustain,               ///< -100 % shortens .. +100 % lengthens what follows
        Output,                ///< -20..+20 dB
        Limit,                 ///< hard limit at full scale on or off
        FastEnv,               ///< the sustain detector's fast follower (hidden)
        SlowEnv,               ///< the sustain detector's slow follower (hidden)
        Smooth,                ///< the detectors' fall (hidden)
        HPFilterCutoff,        ///< 0..2000 Hz: the attack detector's high-pass (hidden)
        Curve,                 ///< how far boosts beyond twice the level grow (hidden)
        SustainHPFilterCutoff, ///< 0..2000 Hz: the sustain detector's high-pass (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 5;

    Transient(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, restarts the detectors and followers and empties the meters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** One float each: 'imtl', 'imtr', 'omtl', 'omtr' peaks (halved on read), 'rmet' the
        gain (a boost shows above 0) and 'lmet' the limiter's reduction, each moving
        halfway back on read. */
    void* getData(std::uint32_t key, std::size_t* size) override;

private:
    void applyParameter(std::int64_t index, float value) override;

    void restartDetectors() noexcept;
    void restartFollowers() noexcept;

    float attackAmount = 0.0f;
    bool attackNegative = false;
    BlockSmoothedValue sustain;
    float attackShape1 = 0.0f; ///< cA1, the fast attack follower
    float attackShape2 = 0.0f; ///< cA2, the slow attack follower
    float fastCoefficient = 1.0f;
    float slowCoefficient = 1.0f;
    float smoothCoefficient = 1.0f;
    float outputTarget = 1.0f;
    float outputSmoothed = 1.0f;
    bool limit = true;
    float curve = 0.0f;
    float attackLevel = 1.0f;                       ///< Pa
    float sustainLevel = 1.0f;                      ///< Ps
    float attackFast = 1e-8f, attackSlow = 1e-8f;   ///< a1, a2
    float sustainFast = 1e-8f, sustainSlow = 1e-8f; ///< s1, s2
    CascadeFilter attackFilter;
    CascadeFilter sustainFilter;

    StereoPeaks peaks;
    GainHold meter;
    GainHold limiterMeter;
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
