#pragma once

#include <array>
#include <cstdint>

#include "dsplib/effects/reverb/LaneRing.h"
#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    A few Schroeder allpasses in series, left and right in one register, each side with
    lengths of its own: what turns a click into a short dense cluster before a reverb
    builds on it, keeping its spectrum and its energy (and a mono input into two
    unlike sides). prepare allocates; the rest runs on the audio thread.
*/
class StereoDiffuser
{
public:
    using Frame = VSimd<float, 2>;
    static constexpr int maxStages = 4;

    /** One stage's lengths, left and right, in milliseconds. */
    struct StageTimes
    {
        float leftMs;
        float rightMs;
    };

    /** count stages (at most maxStages) of the given lengths at the rate; cleared. */
    void prepare(const StageTimes* times, int count, float sampleRate);
    void clear() noexcept;

    /** The allpass gain of every stage: 0 passes the input through, 0.7 smears it well. */
    void setGain(float g) noexcept { gain = Frame(g); }

    /** n frames in place, a stage at a time over all of them: each stage then runs
        without waiting for the one before it within a frame. */
    void processRun(Frame* x, int n) noexcept
    {
        for (int s = 0; s < stageCount; ++s)
        {
            Stage& stage = stages[static_cast<std::size_t>(s)];
            // The value stored a stage's length ago; the last write was one frame ago.
            const std::int32_t left = stage.leftDelay - 1;
            const std::int32_t right = stage.rightDelay - 1;
            for (int i = 0; i < n; ++i)
            {
                const Frame delayed = stage.line.gather(left, right);
                const Frame w = flushedTiny(x[i] - gain * delayed);
                stage.line.write(w);
                x[i] = delayed + gain * w;
            }
        }
    }

private:
    struct Stage
    {
        LaneRing<2> line;
        std::int32_t leftDelay = 1;
        std::int32_t rightDelay = 1;
    };

    std::array<Stage, maxStages> stages;
    int stageCount = 0;
    Frame gain = Frame(0.0f);
};

} // namespace Fenn::Q7M
