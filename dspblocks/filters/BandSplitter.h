#pragma once

namespace Fenn::Q7M {

/**
    A complementary two-band crossover in double precision: two second-order allpass
    branches on the halved input, the second followed by a first-order allpass. Their
    sum is the low band and their difference the high band, so the two bands add up
    to an allpass of the input. Owned by value; process runs per sample on the audio
    thread, setCutoff may come between samples and leaves the histories alone.
*/
struct BandSplitter
{
    /** The two bands of one sample. */
    struct Bands
    {
        double low;
        double high;
    };

    double x1 = 0.0, x2 = 0.0; ///< the two previous scaled inputs
    double a1 = 0.0, a2 = 0.0; ///< the two previous outputs of allpass A
    double b1 = 0.0, b2 = 0.0; ///< the two previous outputs of allpass B
    double z1 = 0.0;           ///< the previous output of the first-order allpass
    double c = 0.0;            ///< first-order allpass coefficient
    double A1 = 0.0, A2 = 0.0;
    double B1 = 0.0, B2 = 0.0;
    double inputOffset = -1e-10; ///< added to every scaled input against denormals

    static constexpr double kA = 0.1489; ///< prototype constant of section A
    static constexpr double kB = 0.6017; ///< prototype constant of section B

    /** Histories cleared and the crossover at half of Nyquist. */
    BandSplitter() noexcept { reset(); }

    /** The same as construction: a cutoff set earlier is lost. */
    void reset() noexcept;

    /** x: the crossover as a fraction of Nyquist (2 f / fs), held to 0.0004 .. 0.999. */
    void setCutoff(double x) noexcept;

    Bands process(double s) noexcept
    {
        const double x = 0.5 * s + inputOffset;
        const double a = A2 * (a2 - x) + A1 * (a1 - x1) + x2;
        const double b = B2 * (b2 - x) + B1 * (b1 - x1) + x2;
        const double z = c * (z1 - b) + b1;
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

} // namespace Fenn::Q7M
