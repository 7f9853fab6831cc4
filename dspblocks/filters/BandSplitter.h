#pragma once

namespace Fenn::Q7M {

/**
    The histories, coefficients and step of a complementary two-band crossover: two
    second-order allpass branches on the halved input, the second followed by a
    first-order allpass. Their sum is the low band and their difference the high band,
    so the two bands add up to an allpass of the input. T is a double, or a register
    holding several channels' doubles that step together.
*/
template <class T>
struct BandSplitterState
{
    /** The two bands of one sample. */
    struct Bands
    {
        T low;
        T high;
    };

    T x1{}, x2{}; ///< the two previous scaled inputs
    T a1{}, a2{}; ///< the two previous outputs of allpass A
    T b1{}, b2{}; ///< the two previous outputs of allpass B
    T z1{};       ///< the previous output of the first-order allpass
    T c{};        ///< first-order allpass coefficient
    T A1{}, A2{};
    T B1{}, B2{};
    T inputOffset{}; ///< added to every scaled input against denormals

    Bands process(T s) noexcept
    {
        const T x = T(0.5) * s + inputOffset;
        const T a = A2 * (a2 - x) + A1 * (a1 - x1) + x2;
        const T b = B2 * (b2 - x) + B1 * (b1 - x1) + x2;
        const T z = c * (z1 - b) + b1;
        x2 = x1;
        x1 = x;
        a2 = a1;
        a1 = a;
        b2 = b1;
        b1 = b;
        z1 = z;
        return {a + z, a - z};
    }
};

/**
    One channel's crossover in double precision. Owned by value; process runs per
    sample on the audio thread, setCutoff may come between samples and leaves the
    histories alone.
*/
struct BandSplitter : BandSplitterState<double>
{
    static constexpr double kA = 0.1489; ///< prototype constant of section A
    static constexpr double kB = 0.6017; ///< prototype constant of section B

    /** Histories cleared and the crossover at half of Nyquist. */
    BandSplitter() noexcept { reset(); }

    /** The same as construction: a cutoff set earlier is lost. */
    void reset() noexcept;

    /** x: the crossover as a fraction of Nyquist (2 f / fs), held to 0.0004 .. 0.999. */
    void setCutoff(double x) noexcept;
};

} // namespace Fenn::Q7M
