#pragma once

namespace Tamber {

// Runs a memoryless shaper at twice the rate: each input sample x becomes the
// midpoint from the previous one and x itself (linear interpolation, which adds no
// delay, since the midpoint belongs half a sample earlier), the shaper runs on
// both, and the half-band decimator D brings the pair back to one sample. T is the
// sample type (VSimd<float, 2> carries both channels at once); D is a decimator of
// T such as Dsp::Decimator5<T> (3 samples of delay) or Dsp::Decimator9<T> (5).
// A value type: state is zero at construction and after reset; the owner's voice
// resets it. Audio thread.
template <class T, class D>
class Oversample2X
{
public:
    /** Samples the shaper sees per input sample. */
    static constexpr int factor = 2;

    /** One output sample for the input x; f is applied to the midpoint, then to x. */
    template <class F>
    T process(T x, F&& f) noexcept
    {
        const T middle = (x - previous) * T(-0.5f) + x;
        previous = x;
        const T a = f(middle);
        const T b = f(x);
        return decimator.process(a, b);
    }

    /** Zero history: the next input is interpolated from silence. */
    void reset() noexcept
    {
        decimator.reset();
        previous = T(0.0f);
    }

private:
    D decimator;
    T previous = T(0.0f);
};

} // namespace Tamber
