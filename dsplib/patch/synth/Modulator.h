#pragma once

#include <cstdint>

#include "dsplib/patch/synth/ModulatorParams.h"

namespace Fenn::Q7M {

/**
    One voice's playback of a ModulatorParams shape: the segment it is in, the phase
    left in it, its rate and the voice's random rate and depth factors, and the
    delay/fade-in level. A segment's output is a straight line (ramped) or its first
    point's level (stepped); the loop repeats until release, after which the modulator
    holds.

    The owner calls start at note start, release at note-off, refresh once per block
    and tick once per control tick (or runs the same step inline). Runs on the thread
    that renders the voice; allocates nothing.
*/
class Modulator
{
public:
    /** Starts a voice (firstVoice: the only note held) and answers its first output. */
    float start(ModulatorParams* block, bool firstVoice) noexcept;

    /** Leaves the loop: a modulator whose loop ends before the last point holds the loop
        end's level; otherwise nothing changes. */
    void release() noexcept;

    /** Moves to the segment after the one whose phase ran out, round the loop or into
        the hold. */
    void nextStage() noexcept;

    /** Takes a changed block's rate and on/off state. */
    void refresh() noexcept;

    /** One control tick: the delay and fade-in, then the phase; answers the output. */
    float tick() noexcept { return tick(1.0f); }

    /** One control tick with the phase running factor times as fast (rate modulation). */
    float tick(float factor) noexcept
    {
        if (fadeLevel < 1.0f)
        {
            fadeLevel += fadeStep;
            if (fadeLevel < 0.0f)
                return 0.0f;
            if (fadeLevel > 1.0f)
                fadeLevel = 1.0f;
        }
        remaining -= rate * factor;
        if (remaining < 0.0f)
            nextStage();
        return output();
    }

    float output() const noexcept { return (remaining * slope + level) * fadeLevel; }

    std::int32_t getStage() const noexcept { return stage; }
    float getRate() const noexcept { return rate; }
    float getFadeLevel() const noexcept { return fadeLevel; }
    float getRemaining() const noexcept { return remaining; }
    double getRateFactor() const noexcept { return rateFactor; }
    float getDepthFactor() const noexcept { return depthFactor; }

private:
    void drawFactors() noexcept;
    void setSegment(std::int32_t i) noexcept;
    void hold() noexcept;

    float level = 0.0f;     ///< the level the segment heads for, times the depth factor
    float slope = 0.0f;     ///< the negated segment slope times the depth factor
    float remaining = 0.0f; ///< phase left in the segment
    float rate = 0.0f;      ///< phase per control tick
    float fadeLevel = 0.0f;
    float fadeStep = 0.0f;
    std::int32_t stage = 0;
    double rateFactor = 1.0;
    float depthFactor = 1.0f;
    ModulatorParams* params = nullptr;
    std::int32_t seenCounter = 0;
};

} // namespace Fenn::Q7M
