#pragma once

namespace Tamber::Dsp {

// The short 2:1 stage of the oversampled shapers (wave folder, sample-and-hold,
// drive, the limiter's outer levels): the 11-tap half-band low-pass 9, 0, −44, 0,
// 208, 346, 208, 0, −44, 0, 9 (over 692) in transposed polyphase form with five
// states, computing only the non-zero taps. A cascade of these gives 4x or 8x.
// Cheaper and shorter than the 35-tap HalfBandDecimator, for paths where a few
// samples of delay matter more than a steep band edge.
//
// T is the sample type: float for one channel, or a lane type such as
// VSimd<float, 2> that carries both channels through the same arithmetic, lane by
// lane (each lane gets exactly the float result). A plain value type: one per
// channel (or lane group) and stage.
template <class T = float>
class Decimator5
{
public:
    static constexpr float c1 = 0.30057803f;   // 208/692
    static constexpr float c2 = -0.063583814f; // -44/692
    static constexpr float c3 = 0.013005780f;  // 9/692

    /** One sample of the slower stream from two consecutive samples of the faster one (a first in time). */
    T process(T a, T b) noexcept
    {
        const T y = s4 + T(c3) * a;
        s4 = s3 + T(c2) * a;
        s3 = s2 + T(c1) * a;
        s2 = s1 + T(c1) * a + T(0.5f) * b;
        s1 = s0 + T(c2) * a;
        s0 = T(c3) * a;
        return y;
    }

    /** Clears the five states. */
    void reset() noexcept { s0 = s1 = s2 = s3 = s4 = T(0.0f); }

private:
    T s0 = T(0.0f), s1 = T(0.0f), s2 = T(0.0f), s3 = T(0.0f), s4 = T(0.0f);
};

} // namespace Tamber::Dsp
