#pragma once

namespace Tamber::Dsp {

// The 19-tap half-band 2:1 stage: taps c5, 0, c4, 0, c3, 0, c2, 0, c1, 0.5, c1, 0,
// c2, … c5 (short dyadic fractions over 16384, summing to exactly 1) in transposed
// polyphase form with nine states, computing only the non-zero taps. Steeper than
// Decimator5 for two more samples of delay: the innermost stage of the limiter's
// oversampling chains and of the oscillators' oversampled readers, where the
// images folded back by the shaper or the table are loudest.
//
// T is the sample type: float, or a lane type such as VSimd<float, 2> that runs
// both channels through the same arithmetic, each lane getting exactly the float
// result. A plain value type: one per channel (or lane group) and stage.
template <class T = float>
class Decimator9
{
public:
    static constexpr float c1 = 0.3077392578125f;   // 5042/16384
    static constexpr float c2 = -0.07794189453125f; // -1277/16384
    static constexpr float c3 = 0.02618408203125f;  // 429/16384
    static constexpr float c4 = -0.007080078125f;   // -116/16384
    static constexpr float c5 = 0.0010986328125f;   // 18/16384

    /**
     * One sample of the slower stream from two consecutive samples of the faster one
     * (a first in time). The later sample meets only the centre tap, five calls later.
     */
    T process(T a, T b) noexcept
    {
        const T y = s8 + T(c5) * a;
        s8 = s7 + T(c4) * a;
        s7 = s6 + T(c3) * a;
        s6 = s5 + T(c2) * a;
        s5 = s4 + T(c1) * a;
        s4 = s3 + T(c1) * a + T(0.5f) * b;
        s3 = s2 + T(c2) * a;
        s2 = s1 + T(c3) * a;
        s1 = s0 + T(c4) * a;
        s0 = T(c5) * a;
        return y;
    }

    /** Clears the nine states. */
    void reset() noexcept { s0 = s1 = s2 = s3 = s4 = s5 = s6 = s7 = s8 = T(0.0f); }

private:
    T s0 = T(0.0f), s1 = T(0.0f), s2 = T(0.0f), s3 = T(0.0f), s4 = T(0.0f);
    T s5 = T(0.0f), s6 = T(0.0f), s7 = T(0.0f), s8 = T(0.0f);
};

} // namespace Tamber::Dsp
