#pragma once

namespace Fenn::Q7M {

/**
    The coefficients and branch states of a two-branch allpass half-band filter for
    2:1 decimation (one first-order allpass in z^-2 per branch, the second branch fed
    one input later): two samples at the doubled rate in, one out.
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

    /** One decimating step: the first and second sample of a pair at the doubled rate
        in, one sample at the base rate out. */
    float decimate(float first, float second) noexcept
    {
        // First input: both branches advance, branch b on the previous input.
        const float ya = a * first + a2;
        const float yb = b * previous + b2;
        a2 = a1;
        b2 = b1;
        a1 = first - a * ya;
        b1 = previous - b * yb;
        // Second input: branch a takes it, branch b the first one.
        const float pa = a * second + a2;
        const float pb = b * first + b2;
        a2 = a1;
        b2 = b1;
        a1 = second - a * pa;
        b1 = first - b * pb;
        previous = second;
        return pa + pb;
    }
};

} // namespace Fenn::Q7M
