#pragma once

#include "dspblocks/resampling/Decimator5.h"
#include "dspblocks/resampling/Oversample2X.h"

namespace Tamber {

// One more 2x stage around an inner policy I (Oversample2X or another combiner):
// each input sample is interpolated into the midpoint and itself, each of the two
// runs through the inner policy (the midpoint first), and the decimator D brings
// the pair back down. Nesting gives 4x and 8x; the curve always runs at the full
// inner rate. Each outer stage adds its decimator's delay at its own rate, so
// Decimator5 levels add 1.5, 0.75, … samples to the inner policy's delay halved.
// A value type, zero at construction and after reset. Audio thread.
template <class I, class T, class D>
class OversampleCombiner
{
public:
    /** Samples the shaper sees per input sample. */
    static constexpr int factor = 2 * I::factor;

    /** One output sample for the input x. */
    template <class F>
    T process(T x, F&& f) noexcept
    {
        const T middle = (x - previous) * T(-0.5f) + x;
        previous = x;
        const T a = inner.process(middle, f);
        const T b = inner.process(x, f);
        return decimator.process(a, b);
    }

    /** Zero history in every stage. */
    void reset() noexcept
    {
        inner.reset();
        decimator.reset();
        previous = T(0.0f);
    }

private:
    I inner;
    D decimator;
    T previous = T(0.0f);
};

/** The 4x policy of two Decimator5 stages (4.5 samples of delay). */
template <class T>
using Oversample4X = OversampleCombiner<Oversample2X<T, Dsp::Decimator5<T>>, T, Dsp::Decimator5<T>>;

/** The 8x policy of three Decimator5 stages (5.25 samples of delay). */
template <class T>
using Oversample8X = OversampleCombiner<Oversample4X<T>, T, Dsp::Decimator5<T>>;

} // namespace Tamber
