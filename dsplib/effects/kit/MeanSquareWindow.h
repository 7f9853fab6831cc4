#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    The mean square of the last N samples of a signal, kept as a running sum over a
    circular window, with the largest mean square since the display last read it: the
    RMS meters of the dynamics effects and the mixer fader (a window of 0.7 s).

    The sum runs in double precision and is summed afresh from the window at each turn:
    the cancellation of adding and removing squares leaves a residue that would read as a
    level long after the window has emptied (after a loud peak even in double precision).
    setLength allocates (never on the audio thread); push, add and read do not.
*/
class MeanSquareWindow
{
public:
    /** A window of frames samples (at least one), reallocated only when the length
        changes, and emptied. */
    void setLength(std::int32_t frames);

    /** Empties the window: samples, sum, position and the held maximum. */
    void clear() noexcept;

    /** One sample in; the oldest leaves. A broken sample (NaN, infinity) counts as 0. */
    void push(float x) noexcept
    {
        x = std::isfinite(x) ? x : 0.0f;
        const float old = samples[position];
        sum += static_cast<double>(x) * x - static_cast<double>(old) * old;
        samples[position] = x;
        if (++position == length)
        {
            position = 0;
            resum();
        }
    }

    /** push, then the held maximum follows. */
    void add(float x) noexcept
    {
        push(x);
        const double meanSquare = sum / length;
        if (meanSquare > heldMaximum)
            heldMaximum = meanSquare;
    }

    /** The mean square of the window now; rounding never takes it below 0. */
    double meanSquare() const noexcept { return sum > 0.0 ? sum / length : 0.0; }

    /** The held RMS in the level meters' form (levelReading); the maximum restarts at 0. */
    float read() noexcept;

    /** Forgets the held maximum only. */
    void clearHeld() noexcept { heldMaximum = 0.0; }

    std::int32_t getLength() const noexcept { return length; }

private:
    void resum() noexcept;

    std::unique_ptr<float[]> samples = std::make_unique<float[]>(1);
    std::int32_t length = 1;
    std::int32_t position = 0;
    double sum = 0.0;
    double heldMaximum = 0.0;
};

} // namespace Fenn::Q7M
