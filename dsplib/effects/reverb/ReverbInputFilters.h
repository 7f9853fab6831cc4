#pragma once

#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The tone of what enters a light reverb, left and right in one register: a one-pole
    low cut (a reverb that swallows the bass turns to mud) and a one-pole high cut (a
    darker or a brighter room). Broken input samples enter as silence. Corners are in Hz,
    so the tone is the same at every rate; a moved corner changes only a coefficient, so
    it never clicks. A plain value type run on the audio thread.
*/
class ReverbInputFilters
{
public:
    using Frame = VSimd<float, 2>;

    /** The rate the corners are turned into coefficients for; both recomputed. */
    void setRate(float sampleRate) noexcept;
    void setLowCut(float hz) noexcept;
    void setHighCut(float hz) noexcept;
    void clear() noexcept;

    /** One frame. Each state's recursion is one multiply and one add long: what the
        sample before left times the pole, plus the new input's share. */
    Frame process(Frame x) noexcept
    {
        const Frame in = finiteOnly(x);
        lowState = in * lowCoefficient + lowState * lowPole;
        highState = (in - lowState) * highCoefficient + highState * highPole;
        return highState;
    }

    /** The states' tiny values to 0, once every few dozen frames: often enough that a
        dying state never lingers in subnormal numbers, off the per-frame recursion. */
    void flushStates() noexcept
    {
        lowState = flushedTiny(lowState);
        highState = flushedTiny(highState);
    }

private:
    static float coefficientFor(float hz, float sampleRate) noexcept;

    float rate = 0.0f;
    float lowHz = 20.0f;
    float highHz = 20000.0f;
    Frame lowCoefficient = Frame(0.0f);
    Frame lowPole = Frame(1.0f);
    Frame highCoefficient = Frame(1.0f);
    Frame highPole = Frame(0.0f);
    Frame lowState;
    Frame highState;
};

} // namespace Fenn::Q7M
