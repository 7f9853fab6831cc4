#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/ModulatedDelayLine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A vintage analog chorus: the mono sum passes an input filter chain into a short
    line; one tap, swept by a smoothed and slightly rounded triangle LFO, is read with
    cubic interpolation, rises a little in level with the delay, and is added to both
    dry channels, with optional feedback.
*/
class VintageChorus : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        Rate = 0, ///< LFO rate, 0.4..3.2 Hz
        Depth,    ///< sweep depth, 0..9.8 ms over a 1.75 ms base delay
        Mix,      ///< wet level
        Feedback, ///< recirculation of the wet signal (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 3;
    static constexpr float lineSeconds = 0.012f;

    VintageChorus(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VintageChorus() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'lfo ': 1.0 while the LFO is in the second half of its cycle, else 0.0. */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** Targets of the feedback and of the (left) wet gain. */
    float targetFeedback() const noexcept { return feedback.target; }
    float targetWet() const noexcept { return mix.wet.target; }

    /** Coefficient of the input filter chain. */
    float inputFilterCoefficient() const noexcept { return filter; }

private:
    void applyParameter(std::int64_t index, float value) override;
    template <bool Smoothing>
    void runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t numSamples) noexcept;

    using Line = ModulatedDelayLine<3>;

    Line line; ///< N samples and guard copies of the first 3

    float phase = 0.0f; ///< 0..2 for one cycle
    float increment = 0.0f;
    float lfo = 0.0f; ///< smoothed, rounded triangle, 0..1
    float lfoCoefficient = 0.0f;
    float baseDelay = 0.0f; ///< B, samples

    float filter = 0.0f; ///< k
    float smooth1 = 0.0f;
    float smooth2 = 0.0f;
    float band = 0.0f;
    float low = 0.0f;

    BlockSmoothedValue depth; ///< samples
    BlockSmoothedValue feedback;
    Line::DryWet mix; ///< both sides: they always share their gains
    bool changed = false;
    float lfoLight = 0.0f;
};

} // namespace Fenn::Q7M
