#pragma once

#include <cstdint>

#include "dspblocks/shaping/AntialiasedClipper.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A mono-or-stereo distortion: a tilting pre-shape filter, drive and DC bias (for
    asymmetric clipping), a slope-sensing level reduction, an antialiased hard clipper,
    a polynomial that softens or wraps the clipped signal ("Hard|Soft|Wrap" as one
    continuous amount, so a mode change glides), a DC blocker, an output one-pole whose
    top range overshoots into a boost, and a dry/wet mix.

    Threads: as every library effect.
*/
class Distortion : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0, ///< Hard, Soft or Wrap
        PreShape, ///< -100..+100 %: tilts the spectrum before the clipper
        Drive,    ///< 0..60 dB
        Headroom, ///< the threshold, -20..0 dB FS
        Bias,     ///< the edge: DC bias for asymmetric clipping
        HighCut,  ///< 1..20 kHz; the top quarter turns into a high boost
        Output,
        Stereo, ///< off: both channels share one mono distortion
        Mix,    ///< squared: 50 % is a quarter wet
        NumParameters
    };

    Distortion(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Clears the filters, resets the clippers and re-applies the parameters with every
        glide settled; the next block starts the states at the bias. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The polynomial that softens (amount 110) or wraps (220) the clipped signal. */
    static float shape(float c, float amount) noexcept;

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Channel
    {
        float s1 = 0.0f, s2 = 0.0f; // pre-shape
        float level = 0.0f;         // slope-sensing level
        float previous = 0.0f;      // previous driven value
        float dc = 0.0f;            // DC blocker's low-pass
        float tone = 0.0f;          // output one-pole
        BlockSmoothedValue bias;
        BlockSmoothedValue inputGain;
        AntialiasedClipper clipper;
    };

    /** The glided values every channel reads, as they stand at one sample. */
    struct Shared
    {
        float preShape;
        float amount;
        float outputGain;
        float highCut;
    };

    void applyGains() noexcept;
    float processSample(Channel& channel, float x, const Shared& shared) const noexcept;
    void clearRightChannel() noexcept;

    Channel channels[2];
    BlockSmoothedValue mix;
    BlockSmoothedValue preShape;
    BlockSmoothedValue amount;
    BlockSmoothedValue outputGain;
    BlockSmoothedValue highCut;
    float k600 = 0.0f;
    float k300 = 0.0f;
    float k100 = 0.0f;
    float slopeScale = 0.0f;
    bool dirty = false;
    bool biasInit = true;
    bool stereo = false;
};

} // namespace Fenn::Q7M
