#include "dspblocks/fft/Fft.h"

#include <bit>
#include <cmath>

namespace Tamber::Dsp {

namespace {

// The single-precision value of 2 pi, held in double precision: the first stage
// halves it to -+pi, and every stage after halves it again.
constexpr double twoPi = 6.2831854820251465;

// Stride 0 takes the stride from the argument.
template <std::size_t Stride>
void runButterflies(float* re, float* im, std::size_t givenStride, std::uint32_t n, bool inverse) noexcept
{
    const std::size_t stride = Stride != 0 ? Stride : givenStride;
    double angle = inverse ? twoPi : -twoPi;
    for (std::uint32_t block = 2; block <= n; block <<= 1)
    {
        const std::uint32_t half = block / 2;
        angle *= 0.5;
        const double sinA = std::sin(angle);
        const double cosA = std::cos(angle);
        const double twoCos = 2.0 * cosA;
        // Seeds for n = -1 and n = -2, so that the first step yields cos 0 and sin 0.
        const double cosSeed1 = cosA;
        const double cosSeed2 = cosA * cosA - sinA * sinA;
        const double sinSeed1 = -sinA;
        const double sinSeed2 = -2.0 * sinA * cosA;
        for (std::uint32_t start = 0; start < n; start += block)
        {
            double c1 = cosSeed1, c2 = cosSeed2, s1 = sinSeed1, s2 = sinSeed2;
            for (std::uint32_t k = 0; k < half; ++k)
            {
                const double c = twoCos * c1 - c2;
                const double s = twoCos * s1 - s2;
                c2 = c1;
                c1 = c;
                s2 = s1;
                s1 = s;
                const std::size_t p = static_cast<std::size_t>(start + k) * stride;
                const std::size_t q = p + static_cast<std::size_t>(half) * stride;
                const double qr = re[q];
                const double qi = im[q];
                const float tr = static_cast<float>(c * qr - s * qi);
                const float ti = static_cast<float>(c * qi + s * qr);
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] = re[p] + tr;
                im[p] = im[p] + ti;
            }
        }
    }
}

} // namespace

Fft Fft::forSize(std::uint32_t n) noexcept
{
    return {n, n == 0 ? 0 : static_cast<std::int32_t>(std::countr_zero(n))};
}

std::uint32_t Fft::reverseBits(std::uint32_t index, std::int32_t bits) noexcept
{
    std::uint32_t reversed = 0;
    for (std::int32_t b = 0; b < bits; ++b)
    {
        reversed = (reversed << 1) | (index & 1u);
        index >>= 1;
    }
    return reversed;
}

void Fft::butterflies(float* re, float* im, std::size_t stride, std::uint32_t n, bool inverse) noexcept
{
    // The two layouts in use get their stride as a constant; any other runs the same
    // arithmetic through the given one.
    if (stride == 1)
        runButterflies<1>(re, im, 1, n, inverse);
    else if (stride == 2)
        runButterflies<2>(re, im, 2, n, inverse);
    else
        runButterflies<0>(re, im, stride, n, inverse);
}

void Fft::transform(const Fft& fft, const float* realIn, const float* imagIn, float* realOut, float* imagOut,
                    bool inverse) noexcept
{
    const std::uint32_t n = fft.size;
    if (n == 0)
        return;

    std::uint32_t r = 0;
    for (std::uint32_t j = 0; j < n; ++j, r = nextReversed(r, fft.bits))
    {
        realOut[r] = realIn[j];
        imagOut[r] = imagIn != nullptr ? imagIn[j] : 0.0f;
    }

    runButterflies<1>(realOut, imagOut, 1, n, inverse);

    if (!inverse)
        return;
    const float scale = 1.0f / static_cast<float>(n);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        realOut[i] *= scale;
        imagOut[i] *= scale;
        peak = std::fmax(peak, std::fabs(realOut[i]));
    }
    if (peak == 0.0f)
        return;
    const float toUnit = 1.0f / peak;
    for (std::uint32_t i = 0; i < n; ++i)
        realOut[i] *= toUnit;
}

} // namespace Tamber::Dsp
