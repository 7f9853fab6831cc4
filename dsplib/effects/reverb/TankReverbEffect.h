#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/effects/reverb/ReverbInputFilters.h"
#include "dsplib/effects/reverb/ReverbMixer.h"
#include "dsplib/effects/reverb/StereoPreDelay.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    What the light reverbs (economy, spring, non-linear) share around their own tanks:
    the ends every one of them has (the input's tone with its low and high cut, the
    pre-delay, the mix and width of the output) with the parameters that set them, the
    preparation for a stream, the block loop with its silence tail, and the rule that a
    parameter reaches the tank finite and within 0..1.

    setStreamInfo sizes the reverb's buffers for the rate and its largest settings
    (allocating only when a size changes), applies every parameter again and clears the
    tail; an absent info does the same for the stream already held, allocating nothing.
    process hands each block to render, stereo, in place or not (a single input feeds
    both sides); without a usable rate the block passes dry. While the input is flagged
    silent the reverb rings on as long as its output is heard and as long as its
    buffers may still hold a sound on its way out (the tail counts those samples), then
    rests, writing nothing, with its state cleared once.
*/
class TankReverbEffect : public DispatchedEffect
{
public:
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept final;

    /** Whether the buffers are sized for a rate: without, the reverb passes its input dry. */
    bool isPrepared() const noexcept { return prepared; }

    /** The types of the controls every light reverb has, one each for all of them:
        0..250 ms of pre-delay (finer at the short end), a low cut of 20..1000 Hz and a
        high cut of 1..20 kHz. */
    static const kxParameterType& preDelayType() noexcept;
    static const kxParameterType& lowCutType() noexcept;
    static const kxParameterType& highCutType() noexcept;

protected:
    /** A stereo frame, as the common ends and the tanks take it. */
    using Frame = VSimd<float, 2>;

    /** Where a reverb keeps the controls every light reverb has; -1 for one it has not. */
    struct CommonControls
    {
        std::int64_t preDelay;
        std::int64_t lowCut;
        std::int64_t highCut;
        std::int64_t width;
        std::int64_t mix;
    };

    TankReverbEffect(kxDSP_Parent* parent, kxStreamInfo* info, const CommonControls& controls);
    ~TankReverbEffect() override;

    /** A parameter's value as the tank takes it: within 0..1, a broken one as 0. */
    static float unitValue(float value) noexcept { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

    /** Sizes the tank's buffers for a usable rate; may allocate. */
    virtual void prepareFor(float rate) = 0;
    /** Silences the tank: lines, filters, glides at their targets. */
    virtual void clearTail() noexcept = 0;
    /** Applies a parameter that is not one of the common controls, its value v within 0..1. */
    virtual void applyTankParameter(std::int64_t index, float v) = 0;
    /** numSamples frames from the inputs to the outputs (which may be the inputs). */
    virtual void render(const float* inL, const float* inR, float* outL, float* outR,
                        std::int64_t numSamples) noexcept = 0;
    /** The most samples a sound may now spend in the buffers before it is heard. */
    virtual std::int64_t samplesOnTheirWay() const noexcept = 0;

    ReverbInputFilters tone;
    StereoPreDelay preDelay;
    ReverbMixer mixer;

private:
    void applyParameter(std::int64_t index, float value) final;

    CommonControls common;
    bool prepared = false;
    bool tailClear = true;
    std::int64_t baseTail = 0;
};

} // namespace Fenn::Q7M
