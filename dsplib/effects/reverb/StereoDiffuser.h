#pragma once

#include <array>
#include <cstdint>

#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    How an allpass stage works out, from its input x, its gain g and the value d it
    stored a length ago, what it stores and what it gives. Both forms are the same
    allpass, but they round differently, so each reverb keeps the form it was voiced with.
*/
enum class AllpassForm
{
    /** w = x - g d is stored (its tiny values flushed), d + g w is given: the light reverbs'. */
    StoreFirst,
    /** y = d - g x is given, x + g y is stored: the room and modulated reverbs'. */
    GiveFirst,
};

/** One diffuser stage's lengths, left and right, in seconds. */
struct DiffuserStage
{
    float left;
    float right;

    /** Lengths given in milliseconds. */
    static constexpr DiffuserStage milliseconds(float left, float right) noexcept
    {
        return {left * 0.001f, right * 0.001f};
    }
};

/**
    A few Schroeder allpasses in series, left and right in one register, each side with
    lengths of its own: what turns a click into a short dense cluster before a reverb
    builds on it, keeping its spectrum and its energy (and a mono input into two
    unlike sides). Its stages work in the Form given. prepare allocates; the rest runs on
    the audio thread.
*/
template <AllpassForm Form>
class StereoDiffuser
{
public:
    using Frame = VSimd<float, 2>;
    static constexpr int maxStages = 4;

    /** count stages (at most maxStages) of the given lengths at the rate; cleared. */
    void prepare(const DiffuserStage* times, int count, float sampleRate);
    void clear() noexcept;

    /** The allpass gain of every stage: 0 passes the input through, 0.7 smears it well. */
    void setGain(float g) noexcept;
    /** The gain with its sign turned from stage to stage (g, -g, g, ...), so that the
        stages' colourations do not add up. */
    void setAlternatingGain(float g) noexcept;

    /** n frames in place, a stage at a time over all of them: each stage then runs
        without waiting for the one before it within a frame. */
    void processRun(Frame* x, int n) noexcept
    {
        for (int s = 0; s < stageCount; ++s)
        {
            Stage& stage = stages[static_cast<std::size_t>(s)];
            // Sides of one length read their pair in one load.
            if (stage.leftDelay == stage.rightDelay)
                runStage<true>(stage, x, n);
            else
                runStage<false>(stage, x, n);
        }
    }

private:
    struct Stage
    {
        LaneRing<2> line;
        std::int32_t leftDelay = 1;
        std::int32_t rightDelay = 1;
        Frame gain = Frame(0.0f);
    };

    template <bool Alike>
    static void runStage(Stage& stage, Frame* x, int n) noexcept
    {
        // The value stored a stage's length ago; the last write was one frame ago.
        const std::int32_t left = stage.leftDelay - 1;
        const std::int32_t right = stage.rightDelay - 1;
        const Frame g = stage.gain;
        auto line = stage.line.cursor();
        for (int i = 0; i < n; ++i)
        {
            const Frame delayed = Alike ? line.read(left) : line.gather(left, right);
            if constexpr (Form == AllpassForm::StoreFirst)
            {
                const Frame w = flushedTiny(x[i] - g * delayed);
                line.write(w);
                x[i] = delayed + g * w;
            }
            else
            {
                const Frame y = delayed - g * x[i];
                line.write(g * y + x[i]);
                x[i] = y;
            }
        }
        stage.line.keep(line);
    }

    std::array<Stage, maxStages> stages;
    int stageCount = 0;
};

extern template class StereoDiffuser<AllpassForm::StoreFirst>;
extern template class StereoDiffuser<AllpassForm::GiveFirst>;

} // namespace Fenn::Q7M
