#pragma once

#include <cstdint>

#include "dsplib/effects/utility/GainGlide.h"
#include "dsplib/effects/utility/UtilityEffect.h"

namespace Fenn::Q7M {

/**
    A two-by-two mixer: the level, the pan and the polarity of each input channel on
    its way to the two outputs. At its defaults it passes the stereo signal unchanged.
*/
class StereoPanTrim : public UtilityEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        LevelL = 0, ///< level of the left input, -100..+12 dB
        PanL,       ///< share of the left input sent to the right output
        PhaseLL,    ///< polarity of the left input in the left output
        PhaseLR,    ///< polarity of the left input in the right output
        LevelR,     ///< level of the right input
        PanR,       ///< share of the right input sent to the right output
        PhaseRL,    ///< polarity of the right input in the left output
        PhaseRR,    ///< polarity of the right input in the right output
        NumParameters
    };

    /** The four gains, input channel to output channel. */
    enum Gain : std::int32_t
    {
        LeftToLeft = 0,
        LeftToRight,
        RightToLeft,
        RightToRight,
        NumGains
    };

    StereoPanTrim(kxDSP_Parent* parent, kxStreamInfo* info);
    ~StereoPanTrim() override;

    /** Re-applies every parameter, then the gains jump to their targets. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The gain in use. */
    float currentGain(Gain gain) const noexcept { return gains.current[gain]; }
    /** Where the gain is going. */
    float targetGain(Gain gain) const noexcept { return gains.target[gain]; }

private:
    void applyParameter(std::int64_t index, float value) override;

    GainGlide<NumGains> gains;
};

} // namespace Fenn::Q7M
