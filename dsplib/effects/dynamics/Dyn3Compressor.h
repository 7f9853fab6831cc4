#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/dynamics/DynamicsDetector.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeanSquareWindow.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A feed-forward peak compressor whose soft knee is a parabola in the log2 domain, with
    make-up gain, a dry/wet mix and the full set of meters: input and output peaks per
    channel, input and output RMS over 0.7 s and the gain reduction.

    The detector level is read from a table instead of a logarithm; the gain curve is a
    quadratic per region whose twelve values glide towards the settings once every eight
    frames, so a knob turned while the music plays does not click.

    Threads: as every library effect (process and setParameter serialised by the owner);
    the meters may be read from the display thread while process runs.
*/
class Dyn3Compressor : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Threshold = 0, ///< -60..0 dB: where compression starts (the knee's centre)
        Ratio,         ///< 1:1 .. 100:1 above the knee
        Knee,          ///< width of the soft knee, 0 (hard) .. 100 % (30 dB)
        Attack,        ///< 0.1 ms .. 300 ms to follow about 90 % of a rise
        Release,       ///< 10 ms .. 4 s to fall about 20 dB
        Output,        ///< make-up gain on the wet signal, 0..30 dB
        Mix,           ///< 0 % dry .. 100 % compressed
        NumParameters
    };

    /** The ratio shown as 1 / (1 - 0.99 x) with one decimal at every value ("3.9:1"). */
    class kxParameterTypeRatioDyn3 : public Compressor::kxParameterTypeCompressorRatio
    {
    public:
        kxParameterTypeRatioDyn3();
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    /** Entries of the level table: log2 of 0..1 in steps of 1/tableSteps. */
    static constexpr std::int32_t tableSteps = 4096;

    Dyn3Compressor(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, settles every glide, sizes the 0.7 s meter windows
        (allocating only when the rate changed) and empties every meter. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** One float each: 'imtl', 'imtr', 'omtl', 'omtr' peaks (halved on read), 'iRMt' and
        'RMmt' input and output RMS (held maximum, cleared on read), 'rmet' the gain
        reduction (moves halfway back on read). */
    void* getData(std::uint32_t key, std::size_t* size) override;

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The twelve values the per-sample path reads, glided together. */
    enum CurveValue : std::int32_t
    {
        MakeUp = 0,
        BelowC0,
        BelowC1,
        BelowC2, ///< below the knee
        InsideC0,
        InsideC1,
        InsideC2, ///< inside the knee
        AboveC0,
        AboveC1,
        AboveC2,   ///< above the knee
        KneeLow,   ///< the knee's lower bound (log2 units)
        KneeWidth, ///< the knee's width (log2 units)
        NumCurveValues
    };
    using CurveValues = std::array<float, NumCurveValues>;

    void rebuildCurve() noexcept;
    void updateMakeUp() noexcept;

    /** Whether a glide step would leave every curve value as it is. */
    bool curveSettled() const noexcept;
    /** The block with the curve settled, as the frame loop computes it, in passes. */
    void processSettled(const float* inL, const float* inR, float* outL, float* outR, std::int64_t numSamples) noexcept;

    /** log2 of the envelope from the table, the last segment extended above 1. */
    static float levelOf(float envelope) noexcept;

    float ratio = 1.0f;     ///< R
    float threshold = 0.0f; ///< T, log2 amplitude
    float kneeWidth = 0.0f; ///< W, log2 amplitude
    float curveRate = 0.0f; ///< glide per smoothing step, 265 / rate
    DynamicsDetector detector;
    float envelope = 0.1f; ///< w, the peak follower
    CurveValues target = {};
    CurveValues smoothed = {};
    std::int64_t smoothingCountdown = 1; ///< frames to the next glide step
    BlockSmoothedValue mix;

    StereoPeaks peaks;
    MeanSquareWindow inputWindow, outputWindow;
    GainHold meter;
    float meterValue = 0.0f; ///< the last float handed out
};

} // namespace Fenn::Q7M
