#pragma once

#include <cstdint>

#include "dsplib/effects/utility/GainGlide.h"
#include "dsplib/effects/utility/UtilityEffect.h"

namespace Fenn::Q7M {

/**
    Folds a 5.1 signal into fewer channels: each of the rear pair, the centre and the
    LFE can be mixed into the front pair (each switch on its own), with a level per
    channel, a width for the front and the rear pair and an output gain. At its
    defaults it is a stereo downmix: L = inL + inLs + 0.501 inC + 0.1 inLFE (and R
    alike), the other four outputs silent. Six channels in and out; in place is fine.
*/
class SurroundDownmix : public UtilityEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        LevelL = 0, ///< -100..0 dB
        LevelR,
        WidthLR, ///< front width 0..200 %
        LevelLs,
        LevelRs,
        WidthLsRs,   ///< rear width 0..200 %
        DownmixLsRs, ///< mixes Ls and Rs into L and R
        LevelC,
        DownmixC, ///< mixes C into L and R
        LevelLFE,
        DownmixLFE, ///< mixes the LFE into L and R
        Output,     ///< -20..+20 dB on every level
        NumParameters
    };

    /** The gliding values, in this order. */
    enum Value : std::int32_t
    {
        GainL = 0,
        GainR,
        FrontWidth, ///< k = 0.5 - width: 0 at 100 %, 0.5 at 0 %, -0.5 at 200 %
        GainLs,
        GainRs,
        RearWidth,
        GainC,
        GainLFE,
        NumValues
    };

    SurroundDownmix(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SurroundDownmix() override;

    /** Re-applies every parameter; the values jump to their targets. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    float currentValue(Value v) const noexcept { return glide.current[v]; }

private:
    void applyParameter(std::int64_t index, float value) override;

    GainGlide<NumValues> glide;
    bool rearDownmix = true;
    bool centreDownmix = true;
    bool lfeDownmix = true;
    float master = 1.0f;
};

} // namespace Fenn::Q7M
