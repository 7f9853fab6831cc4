#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/ModulatedDelayLine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A three-voice ensemble chorus: the mono sum feeds one line with light feedback;
    three taps move on their own phases of one LFO, each with a faster shimmer wobble
    at a different harmonic; their sum makes the centre and the difference of the
    first two the sides. Tap delays are planned once every 64 samples and reached by
    per-sample read-pointer ramps, so the costly shapes run at a control rate.
*/
class Ensemble : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Rate = 0, ///< LFO rate, 0.01..10 Hz
        Depth,    ///< sweep depth, 0..24 ms
        Delay,    ///< base delay under the sweep, 0..24 ms
        Shimmer,  ///< the faster wobble on each voice
        Width,    ///< side level
        Mix,      ///< dry/wet
        NumParameters
    };

    static constexpr float lineSeconds = 0.05f;
    static constexpr std::int32_t controlPeriod = 64;
    static constexpr std::int32_t numTaps = 3;

    Ensemble(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Ensemble() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Samples in the line (the longest possible delay is just under it). */
    std::int32_t lineSamples() const noexcept { return line.length(); }

    /** The delay (samples behind the newest sample in the line) tap t reads now. */
    float tapDelay(std::int32_t t) const noexcept;

    /** The delay tap t heads for at the next control update. */
    float tapTarget(std::int32_t t) const noexcept { return taps[t].target; }

private:
    void applyParameter(std::int64_t index, float value) override;

    using Line = ModulatedDelayLine<1>;

    void controlUpdate() noexcept;

    Line line; ///< A samples and a guard copy of the first

    Line::SlidingTap taps[numTaps];
    float phase = 0.0f;     ///< (-1, 1]
    float increment = 0.0f; ///< per control tick
    std::int32_t countdown = 1;

    float depth = 0.0f; ///< D, samples (control-rate glide)
    float depthTarget = 0.0f;
    float delay = 0.0f; ///< P, samples
    float delayTarget = 0.0f;
    float shimmer = 0.0f; ///< H
    float shimmerTarget = 0.0f;

    BlockSmoothedValue width;
    Line::DryWet mix; ///< wet: the line's input gain
    bool changed = false;
};

} // namespace Fenn::Q7M
