#include "dspblocks/fft/Fft.h"

#include <bit>
#include <cmath>

#include <pmmintrin.h>

namespace Tamber::Dsp {

namespace {

// The single-precision value of 2 pi, held in double precision: the first stage
// halves it to -+pi, and every stage after halves it again.
constexpr double twoPi = 6.2831854820251465;

// A stage's twiddle factors come from a three-term recurrence, restarted with the
// same seeds for every block of the stage.
struct TwiddleRecurrence
{
    double twoCos = 0.0, c1 = 0.0, c2 = 0.0, s1 = 0.0, s2 = 0.0;

    // Seeds for n = -1 and n = -2, so that the first step yields cos 0 and sin 0.
    static TwiddleRecurrence seeded(double angle) noexcept
    {
        const double sinA = std::sin(angle);
        const double cosA = std::cos(angle);
        return {2.0 * cosA, cosA, cosA * cosA - sinA * sinA, -sinA, -2.0 * sinA * cosA};
    }

    void step(double& c, double& s) noexcept
    {
        c = twoCos * c1 - c2;
        s = twoCos * s1 - s2;
        c2 = c1;
        c1 = c;
        s2 = s1;
        s1 = s;
    }
};

// Since every block of a stage restarts the recurrence, its values depend only on the
// block size and the direction: they are tabled once, when the library loads, for
// blocks up to tabledBlocks (stage of half h at [h - 1, 2h - 1)). Until then, and for
// larger blocks, the stages run the recurrence itself; both give the same bits.
constexpr std::uint32_t tabledBlocks = 4096;
double twiddleCosines[2][tabledBlocks - 1];
double twiddleSines[2][tabledBlocks - 1];
std::uint32_t twiddleTableBlocks = 0;

bool buildTwiddleTables() noexcept
{
    for (int inverse = 0; inverse < 2; ++inverse)
    {
        double angle = inverse != 0 ? twoPi : -twoPi;
        for (std::uint32_t block = 2; block <= tabledBlocks; block <<= 1)
        {
            const std::uint32_t half = block / 2;
            angle *= 0.5;
            auto twiddle = TwiddleRecurrence::seeded(angle);
            for (std::uint32_t k = 0; k < half; ++k)
                twiddle.step(twiddleCosines[inverse][half - 1 + k], twiddleSines[inverse][half - 1 + k]);
        }
    }
    twiddleTableBlocks = tabledBlocks;
    return true;
}

[[maybe_unused]] const bool twiddleTablesBuilt = buildTwiddleTables();

// One butterfly: the twiddle product in double precision, rounded to float, then the
// float sum and difference.
inline void butterfly(float* re, float* im, std::size_t p, std::size_t q, double c, double s) noexcept
{
    const double qr = re[q];
    const double qi = im[q];
    const float tr = static_cast<float>(c * qr - s * qi);
    const float ti = static_cast<float>(c * qi + s * qr);
    re[q] = re[p] - tr;
    im[q] = im[p] - ti;
    re[p] = re[p] + tr;
    im[p] = im[p] + ti;
}

__m128 loadTwoFloats(const float* p) noexcept
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

void storeTwoFloats(float* p, __m128 v) noexcept
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

// The twiddle product of one interleaved point q = (qr, qi) in double lanes, with
// cosine = (c, c) and sine = (s, s): (c qr - s qi, c qi + s qr), the same operations
// as the scalar butterfly.
__m128d twiddled(__m128d q, __m128d cosine, __m128d sine) noexcept
{
    const __m128d swapped = _mm_shuffle_pd(q, q, 1);
    return _mm_addsub_pd(_mm_mul_pd(cosine, q), _mm_mul_pd(sine, swapped));
}

// The rounded twiddle products of two interleaved points (four floats).
__m128 twiddledPair(__m128 points, __m128d cos0, __m128d sin0, __m128d cos1, __m128d sin1) noexcept
{
    const __m128d t0 = twiddled(_mm_cvtps_pd(points), cos0, sin0);
    const __m128d t1 = twiddled(_mm_cvtps_pd(_mm_movehl_ps(points, points)), cos1, sin1);
    return _mm_movelh_ps(_mm_cvtpd_ps(t0), _mm_cvtpd_ps(t1));
}

// A tabled stage on interleaved points (im == re + 1): two points per step. The first
// two stages, with one and two points a block, keep their twiddles in registers.
void interleavedStage(float* data, std::uint32_t n, std::uint32_t half, const double* cosines,
                      const double* sines) noexcept
{
    if (half == 1 && n >= 4)
    {
        // Two blocks a step: (p0, q0) and (p1, q1) are adjacent.
        const __m128d c = _mm_set1_pd(cosines[0]);
        const __m128d s = _mm_set1_pd(sines[0]);
        for (float* p = data; p != data + 2 * static_cast<std::size_t>(n); p += 8)
        {
            const __m128 a = _mm_loadu_ps(p);
            const __m128 b = _mm_loadu_ps(p + 4);
            const __m128 t = twiddledPair(_mm_movehl_ps(b, a), c, s, c, s);
            const __m128 top = _mm_movelh_ps(a, b);
            const __m128 sum = _mm_add_ps(top, t);
            const __m128 difference = _mm_sub_ps(top, t);
            _mm_storeu_ps(p, _mm_movelh_ps(sum, difference));
            _mm_storeu_ps(p + 4, _mm_movehl_ps(difference, sum));
        }
        return;
    }
    if (half == 2)
    {
        const __m128d c0 = _mm_set1_pd(cosines[0]), s0 = _mm_set1_pd(sines[0]);
        const __m128d c1 = _mm_set1_pd(cosines[1]), s1 = _mm_set1_pd(sines[1]);
        for (float* p = data; p != data + 2 * static_cast<std::size_t>(n); p += 8)
        {
            const __m128 t = twiddledPair(_mm_loadu_ps(p + 4), c0, s0, c1, s1);
            const __m128 top = _mm_loadu_ps(p);
            _mm_storeu_ps(p + 4, _mm_sub_ps(top, t));
            _mm_storeu_ps(p, _mm_add_ps(top, t));
        }
        return;
    }
    const std::size_t offset = 2 * static_cast<std::size_t>(half);
    for (std::uint32_t start = 0; start < n; start += 2 * half)
    {
        float* p = data + 2 * static_cast<std::size_t>(start);
        std::uint32_t k = 0;
        for (; k + 2 <= half; k += 2, p += 4)
        {
            const __m128 t = twiddledPair(_mm_loadu_ps(p + offset), _mm_loaddup_pd(cosines + k),
                                          _mm_loaddup_pd(sines + k), _mm_loaddup_pd(cosines + k + 1),
                                          _mm_loaddup_pd(sines + k + 1));
            const __m128 top = _mm_loadu_ps(p);
            _mm_storeu_ps(p + offset, _mm_sub_ps(top, t));
            _mm_storeu_ps(p, _mm_add_ps(top, t));
        }
        for (; k < half; ++k, p += 2)
        {
            const __m128d q = _mm_cvtps_pd(loadTwoFloats(p + offset));
            const __m128 t = _mm_cvtpd_ps(twiddled(q, _mm_loaddup_pd(cosines + k), _mm_loaddup_pd(sines + k)));
            const __m128 top = loadTwoFloats(p);
            storeTwoFloats(p + offset, _mm_sub_ps(top, t));
            storeTwoFloats(p, _mm_add_ps(top, t));
        }
    }
}

// The rounded twiddle products of two split points: c qr - s qi and c qi + s qr.
void twiddledSplit(__m128d qr, __m128d qi, __m128d c, __m128d s, __m128& tr, __m128& ti) noexcept
{
    tr = _mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(c, qr), _mm_mul_pd(s, qi)));
    ti = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(c, qi), _mm_mul_pd(s, qr)));
}

// A tabled stage on split arrays: four points per step where the blocks allow, real
// and imaginary parts each in a register. The first two stages keep their twiddles
// in registers.
void splitStage(float* re, float* im, std::uint32_t n, std::uint32_t half, const double* cosines,
                const double* sines) noexcept
{
    if (half == 1 && n >= 4)
    {
        // Two blocks a step: p0, q0, p1, q1 are adjacent.
        const __m128d c = _mm_set1_pd(cosines[0]);
        const __m128d s = _mm_set1_pd(sines[0]);
        for (std::uint32_t p = 0; p < n; p += 4)
        {
            const __m128 r = _mm_loadu_ps(re + p);
            const __m128 i = _mm_loadu_ps(im + p);
            __m128 tr, ti;
            twiddledSplit(_mm_cvtps_pd(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 1, 3, 1))),
                          _mm_cvtps_pd(_mm_shuffle_ps(i, i, _MM_SHUFFLE(3, 1, 3, 1))), c, s, tr, ti);
            const __m128 pr = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 pi = _mm_shuffle_ps(i, i, _MM_SHUFFLE(2, 0, 2, 0));
            _mm_storeu_ps(re + p, _mm_unpacklo_ps(_mm_add_ps(pr, tr), _mm_sub_ps(pr, tr)));
            _mm_storeu_ps(im + p, _mm_unpacklo_ps(_mm_add_ps(pi, ti), _mm_sub_ps(pi, ti)));
        }
        return;
    }
    if (half == 2)
    {
        const __m128d c = _mm_loadu_pd(cosines);
        const __m128d s = _mm_loadu_pd(sines);
        for (std::uint32_t p = 0; p < n; p += 4)
        {
            const __m128 r = _mm_loadu_ps(re + p);
            const __m128 i = _mm_loadu_ps(im + p);
            __m128 tr, ti;
            twiddledSplit(_mm_cvtps_pd(_mm_movehl_ps(r, r)), _mm_cvtps_pd(_mm_movehl_ps(i, i)), c, s, tr, ti);
            _mm_storeu_ps(re + p, _mm_movelh_ps(_mm_add_ps(r, tr), _mm_sub_ps(r, tr)));
            _mm_storeu_ps(im + p, _mm_movelh_ps(_mm_add_ps(i, ti), _mm_sub_ps(i, ti)));
        }
        return;
    }
    for (std::uint32_t start = 0; start < n; start += 2 * half)
    {
        std::uint32_t k = 0;
        for (; k + 4 <= half; k += 4)
        {
            const std::size_t p = start + k;
            const std::size_t q = p + half;
            const __m128 qr = _mm_loadu_ps(re + q);
            const __m128 qi = _mm_loadu_ps(im + q);
            __m128 tr0, ti0, tr1, ti1;
            twiddledSplit(_mm_cvtps_pd(qr), _mm_cvtps_pd(qi), _mm_loadu_pd(cosines + k), _mm_loadu_pd(sines + k),
                          tr0, ti0);
            twiddledSplit(_mm_cvtps_pd(_mm_movehl_ps(qr, qr)), _mm_cvtps_pd(_mm_movehl_ps(qi, qi)),
                          _mm_loadu_pd(cosines + k + 2), _mm_loadu_pd(sines + k + 2), tr1, ti1);
            const __m128 tr = _mm_movelh_ps(tr0, tr1);
            const __m128 ti = _mm_movelh_ps(ti0, ti1);
            const __m128 pr = _mm_loadu_ps(re + p);
            const __m128 pi = _mm_loadu_ps(im + p);
            _mm_storeu_ps(re + q, _mm_sub_ps(pr, tr));
            _mm_storeu_ps(im + q, _mm_sub_ps(pi, ti));
            _mm_storeu_ps(re + p, _mm_add_ps(pr, tr));
            _mm_storeu_ps(im + p, _mm_add_ps(pi, ti));
        }
        for (; k < half; ++k)
            butterfly(re, im, start + k, start + k + half, cosines[k], sines[k]);
    }
}

// Stride 0 takes the stride from the argument.
template <std::size_t Stride>
void runButterflies(float* re, float* im, std::size_t givenStride, std::uint32_t n, bool inverse) noexcept
{
    const std::size_t stride = Stride != 0 ? Stride : givenStride;
    const int direction = inverse ? 1 : 0;
    double angle = inverse ? twoPi : -twoPi;
    for (std::uint32_t block = 2; block <= n; block <<= 1)
    {
        const std::uint32_t half = block / 2;
        angle *= 0.5;
        if (block <= twiddleTableBlocks)
        {
            const double* cosines = twiddleCosines[direction] + (half - 1);
            const double* sines = twiddleSines[direction] + (half - 1);
            if (Stride == 2 && im == re + 1)
                interleavedStage(re, n, half, cosines, sines);
            else if (Stride == 1)
                splitStage(re, im, n, half, cosines, sines);
            else
                for (std::uint32_t start = 0; start < n; start += block)
                    for (std::uint32_t k = 0; k < half; ++k)
                    {
                        const std::size_t p = static_cast<std::size_t>(start + k) * stride;
                        butterfly(re, im, p, p + static_cast<std::size_t>(half) * stride, cosines[k], sines[k]);
                    }
            continue;
        }
        const auto seeds = TwiddleRecurrence::seeded(angle);
        for (std::uint32_t start = 0; start < n; start += block)
        {
            auto twiddle = seeds;
            for (std::uint32_t k = 0; k < half; ++k)
            {
                double c = 0.0, s = 0.0;
                twiddle.step(c, s);
                const std::size_t p = static_cast<std::size_t>(start + k) * stride;
                butterfly(re, im, p, p + static_cast<std::size_t>(half) * stride, c, s);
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
