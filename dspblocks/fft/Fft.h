#pragma once

#include <cstddef>
#include <cstdint>

namespace Tamber::Dsp {

/**
    The code base's one radix-2 complex FFT: iterative decimation in time over a
    power-of-two number of points. The filter response displays and the wavetable
    tools call transform (split arrays, out of place); the DSP library's complexFFT
    runs the same butterflies over its interleaved frames in place.

    Twiddle factors come from a three-term recurrence in double precision, restarted
    for every block, with one sine and cosine per stage. Its values for blocks up to
    4096 points are tabled once when the library loads (static storage, read only
    after), so no call allocates or keeps state and any thread may call it.
*/
struct Fft
{
    /** Number of points N: a power of two, or 0. */
    std::uint32_t size = 0;
    /** Index bits, log2 N: the position of the lowest set bit of N. */
    std::int32_t bits = 0;

    /** The record for n points (bits from the lowest set bit of n). */
    static Fft forSize(std::uint32_t n) noexcept;

    /**
        Forward (unscaled, negative exponent) or inverse transform of fft.size points.
        The imaginary input may be null (all zero). The outputs must not overlap the
        inputs. The inverse scales by 1/N and then multiplies the real part by the
        inverse of its peak, so that a real signal comes back peaking at +-1 (the
        wavetable tools rebuild waveforms at full scale). A size of 0 touches nothing.
    */
    static void transform(const Fft& fft, const float* realIn, const float* imagIn, float* realOut, float* imagOut,
                          bool inverse) noexcept;

    /**
        The butterfly stages alone, in place, on n points already in bit-reversed
        order. Point i has its real part at re[i * stride] and its imaginary part at
        im[i * stride]: split arrays use stride 1, interleaved frames re = data,
        im = data + 1 and stride 2. No scaling.
    */
    static void butterflies(float* re, float* im, std::size_t stride, std::uint32_t n, bool inverse) noexcept;

    /** index with its lowest bits bits written in reverse order. */
    static std::uint32_t reverseBits(std::uint32_t index, std::int32_t bits) noexcept;

    /**
        Steps a counter that runs in bit-reversed order over bits bits: given
        reverseBits(i, bits), returns reverseBits(i + 1, bits) (wrapping to 0).
    */
    static std::uint32_t nextReversed(std::uint32_t reversed, std::int32_t bits) noexcept
    {
        std::uint32_t bit = bits > 0 ? 1u << (bits - 1) : 0u;
        while (bit != 0 && (reversed & bit) != 0)
        {
            reversed ^= bit;
            bit >>= 1;
        }
        return reversed | bit;
    }
};

} // namespace Tamber::Dsp
