#pragma once

namespace Fenn::Q7M {

/**
    The coefficients and branch states of a two-branch allpass half-band filter for
    2:1 decimation (one first-order allpass in z^-2 per branch, the second branch fed
    one input later): two samples at the doubled rate in, one out. T is a sample, or
    a register holding several channels' samples that step together.
*/
template <class T>
struct HalfbandBranches
{
    T a{}, b{}; // the coefficients of branches a and b
    T a1{}, a2{};
    T b1{}, b2{};
    T previous{}; // the previous input, which feeds branch b

    /** One decimating step: the first and second sample of a pair at the doubled rate
        in, one sample at the base rate out. */
    T decimate(T first, T second) noexcept
    {
        // First input: both branches advance, branch b on the previous input.
        const T ya = a * first + a2;
        const T yb = b * previous + b2;
        a2 = a1;
        b2 = b1;
        a1 = first - a * ya;
        b1 = previous - b * yb;
        // Second input: branch a takes it, branch b the first one.
        const T pa = a * second + a2;
        const T pb = b * first + b2;
        a2 = a1;
        b2 = b1;
        a1 = second - a * pa;
        b1 = first - b * pb;
        previous = second;
        return pa + pb;
    }
};

/** One channel's half-band decimator at its fixed coefficients. */
struct HalfbandFilter : HalfbandBranches<float>
{
    HalfbandFilter() noexcept
    {
        a = 0.155f;
        b = 0.6092f;
    }

    /** The two coefficients, and every state cleared. */
    void reset() noexcept { *this = HalfbandFilter(); }
};

} // namespace Fenn::Q7M
