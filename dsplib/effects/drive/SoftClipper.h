#pragma once

#include <cstdint>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    A stereo waveshaping clipper with three curves (tanh, sine, parabola), optional
    first-order antiderivative anti-aliasing (ADAA) with a high-shelf pre-emphasis,
    stereo-linked gain, an optional release on the shaping gain, an always-on output
    safety limiter with optional inter-sample peak estimation, a dry/wet mix and level
    meters. It never shapes the signal directly: per channel it computes the gain
    f(u) / u of the drive-scaled input u and applies that, so two channels can share
    the smaller gain. Made by the library registry only; not bridged.

    Threads: as every library effect; the meters are read from the display thread.
*/
class SoftClipper : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Drive = 0,   ///< 1..10000 %: 100 % drives a small signal 6 dB up the tanh curve
        Curve,       ///< Tanh, Sine or Parabolic
        PostGain,    ///< -100..0 dB on the wet path
        Mix,         ///< dry and wet both at full level at 50 %
        OutLevel,    ///< -100..+12 dB
        ADAA,        ///< anti-aliasing
        StereoLink,  ///< both channels take the smaller gain
        ReleaseMode, ///< the gain recovers over Release Time instead of at once
        ReleaseTime, ///< 0.1..100 ms
        TruePeakLim, ///< the limiter also estimates the peaks between samples
        NumParameters
    };

    /** Items of the Curve menu. */
    enum CurveItem : std::int32_t
    {
        Tanh = 0,
        Sine,
        Parabolic
    };

    SoftClipper(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, settles every glide, clears the histories and designs
        the pre-emphasis shelf below Nyquist. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Meters: 'imtl', 'imtr', 'omtl', 'omtr' (peaks) and 'rmet' (shaping gain). */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** The frequency the pre-emphasis shelf is designed at: 18 kHz, held below Nyquist. */
    static float shelfFrequency(float sampleRate) noexcept;

    /** The curve's gain f(u) / u (1 / A at u = 0, A the reciprocal of the slope at 0). */
    static float curveGain(std::int32_t curve, float u) noexcept;

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Channel
    {
        float kept = 1.0f;           ///< the gain in use (release)
        float keptStatic = 1.0f;     ///< the static gain the release decides by (ADAA)
        float previousShaped = 0.0f; ///< previous shaper input (doubled for tanh)
        float previousEmphasised = 0.0f;
        float wet1 = 0.0f, wet2 = 0.0f; ///< the last two wet samples, for the peak estimate
    };

    float adaaGain(Channel& channel, float x) const noexcept;
    float releasedGain(Channel& channel, float g, float emphasised) const noexcept;
    float peakOf(Channel& channel, float w) const noexcept;
    void clearHistories() noexcept;

    BlockSmoothedValue drive; // m: the plain drive x 0.01
    BlockSmoothedValue out;
    BlockSmoothedValue post;
    BlockSmoothedValue wet;
    BlockSmoothedValue dry;
    std::int32_t curve = Tanh;
    float slopeReciprocal = 0.5f; // A
    bool adaa = false;
    bool stereoLink = false;
    bool releaseMode = false;
    bool truePeak = false;
    bool adaaResetPending = false;
    float release = 0.0f;
    float limiterRelease = 0.0f;
    float limiterGain = 1.0f;
    Channel channels[2];
    StereoPeaks peaks;
    GainHold gainMeter;
    float meterValue = 0.0f;
    SmoothedBiquad shelf;
};

} // namespace Fenn::Q7M
