#pragma once

#include <cstdint>

#include "dspblocks/delay/DelayLineBuffer.h"

namespace Fenn::Q7M {

/**
    A mono signal one octave up and one octave down at once, for the shimmer of the
    Dattorro reverb. Both read a 50 ms line through two heads half a sweep apart: the
    octave up's heads close in on the write position at one sample per sample (twice
    the speed), the octave down's fall behind at half a sample per sample (half the
    speed), and each head fades in and out with a sin² window, so that the two heads
    always sum to unity gain and the jump of a head back to the far end is never heard.

    prepare allocates (when the line's length changes); process does not.
*/
class OctaveShifter
{
public:
    /** A line of 50 ms at rate, cleared. */
    void prepare(float rate);

    /** Silences the line and restarts both sweeps. */
    void clear() noexcept;

    /** Writes x and gives the signal an octave up and an octave down; 0 before prepare. */
    void process(float x, float& up, float& down) noexcept;

    /** Writes x and moves both sweeps on as process does, without reading the heads:
        for when nobody listens, so that the heads are where they would be later. */
    void advance(float x) noexcept;

    /** The sweep length in samples (0 before prepare). */
    std::int32_t window() const noexcept { return windowSamples; }

private:
    float read(float delay) const noexcept;

    DelayLineBuffer line;
    std::int32_t size = 0;
    std::int32_t write = 0;
    std::int32_t windowSamples = 0;
    float upPhase = 0.0f;
    float downPhase = 0.0f;
    float upStep = 0.0f;
    float downStep = 0.0f;
};

} // namespace Fenn::Q7M
