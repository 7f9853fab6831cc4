#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/effects/utility/GainGlide.h"
#include "dsplib/effects/utility/UtilityEffect.h"

namespace Fenn::Q7M {

/**
    Widens or narrows the stereo image: the side signal is split at 280 Hz and
    3600 Hz and each band scaled on its own, the right output can be delayed by up to
    8 ms (a Haas widening), and a level and balance trim follows. At its defaults it
    passes the stereo signal unchanged.

    The delay line is sized in setStreamInfo; process allocates nothing.
*/
class StereoWidth : public UtilityEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Width = 0, ///< 0..200 %: scales all three side bands
        Low,       ///< 0..200 %: side below 280 Hz
        Mid,       ///< 0..200 %: side from 280 Hz to 3.6 kHz
        High,      ///< 0..200 %: side above 3.6 kHz
        Delay,     ///< 0..8 ms on the right output
        LevelTrim, ///< -100..+12 dB on both outputs
        PanTrim,   ///< balance between the outputs
        NumParameters
    };

    /** The gliding gains: side bands, then the output trims. */
    enum Gain : std::int32_t
    {
        LowGain = 0,
        MidGain,
        HighGain,
        LeftTrim,
        RightTrim,
        NumGains
    };

    /**
        A frequency from 63 Hz to 16 kHz whose top end (above 0.99) reads "Off": the
        all-pass corner some widening designs offer. No parameter of the table uses it.
    */
    class kxParameterTypeWidthAllpass : public kxParameterTypeExp
    {
    public:
        kxParameterTypeWidthAllpass();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    /** The one instance of the all-pass corner type. */
    static const kxParameterTypeWidthAllpass& widthAllpassType();

    StereoWidth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~StereoWidth() override;

    /** Sizes the 10 ms line, clears the filters, re-applies every parameter and lets
        gains and delay jump to their targets. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    float currentGain(Gain gain) const noexcept { return gains.current[gain]; }
    float targetGain(Gain gain) const noexcept { return gains.target[gain]; }
    /** The right output's delay in use and where it is going, in samples. */
    float currentDelay() const noexcept { return static_cast<float>(delayCurrent); }
    float targetDelay() const noexcept { return delayTarget; }
    /** Samples the line holds (a tenth of the rate's hundredth: 10 ms). */
    std::int32_t lineLength() const noexcept { return length; }

private:
    void applyParameter(std::int64_t index, float value) override;

    GainGlide<NumGains> gains;
    float s1 = 0.0f;
    float c280 = 0.0f;
    float s2 = 0.0f;
    float c3600 = 0.0f;
    std::unique_ptr<float[]> line; // length + 1 samples: the last mirrors the first
    std::int32_t lineCapacity = 0;
    std::int32_t writePosition = 0;
    std::int32_t length = 0;
    float delayTarget = 0.0f;
    double delayCurrent = 0.0; // double: a glide's last hundredth of a sample is below a float's step
};

} // namespace Fenn::Q7M
