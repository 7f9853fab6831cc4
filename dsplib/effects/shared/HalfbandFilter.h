#pragma once

namespace Fenn::Q7M {

/**
    The coefficients and branch states of a two-branch allpass half-band filter for
    2:1 decimation (one first-order allpass in z^-2 per branch, the second branch fed
    one input later). Its owners run the decimating step on these fields inline; only
    the set-up lives here.
*/
struct HalfbandFilter
{
    float a = 0.155f;       // coefficient of branch a
    float b = 0.6092f;      // coefficient of branch b
    float a1 = 0.0f, a2 = 0.0f;
    float b1 = 0.0f, b2 = 0.0f;
    float previous = 0.0f;  // the previous input, which feeds branch b

    /** The two coefficients, and every state cleared. */
    void reset() noexcept { *this = HalfbandFilter(); }
};

} // namespace Fenn::Q7M
