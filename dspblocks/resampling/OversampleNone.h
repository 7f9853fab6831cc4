#pragma once

namespace Tamber {

// The oversampling policy of rate 1: the shaper runs on the sample itself. It
// stands where Oversample2X and OversampleCombiner stand, so that one voice
// template serves every rate. No state.
template <class T>
struct OversampleNone
{
    /** Samples the shaper sees per input sample. */
    static constexpr int factor = 1;

    /** f (x). */
    template <class F>
    T process(T x, F&& f) noexcept
    {
        return f(x);
    }

    void reset() noexcept {}
};

} // namespace Tamber
