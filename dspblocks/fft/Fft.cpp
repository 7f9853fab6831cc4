#include "dspblocks/fft/Fft.h"

#include <bit>
#include <cmath>

#include <pmmintrin.h>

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

// One stage's twiddle recurrence, with runButterflies' seeds and steps: every block
// of a stage sees the same sequence, so one run of it can serve them all.
struct TwiddleRun
{
    double twoCos, c1, c2, s1, s2;

    explicit TwiddleRun(double angle) noexcept
    {
        const double sinA = std::sin(angle);
        const double cosA = std::cos(angle);
        twoCos = 2.0 * cosA;
        c1 = cosA;
        c2 = cosA * cosA - sinA * sinA;
        s1 = -sinA;
        s2 = -2.0 * sinA * cosA;
    }

    void fill(double* cosines, double* sines, std::uint32_t count) noexcept
    {
        for (std::uint32_t k = 0; k < count; ++k)
        {
            const double c = twoCos * c1 - c2;
            const double s = twoCos * s1 - s2;
            c2 = c1;
            c1 = c;
            s2 = s1;
            s1 = s;
            cosines[k] = c;
            sines[k] = s;
        }
    }
};

// Each stage's twiddles for blocks up to maxBlock points, both directions. Built
// once as the library loads (the same sine and cosine calls as at run time), so the
// audio path only reads them.
struct StageTwiddles
{
    static constexpr std::uint32_t maxBlock = 2048;
    // Block b's half-block of twiddles starts at b / 2 - 1.
    double cosine[2][maxBlock - 1];
    double sine[2][maxBlock - 1];

    StageTwiddles() noexcept
    {
        for (int direction = 0; direction < 2; ++direction)
        {
            double angle = direction == 1 ? twoPi : -twoPi;
            for (std::uint32_t block = 2; block <= maxBlock; block <<= 1)
            {
                angle *= 0.5;
                TwiddleRun(angle).fill(cosine[direction] + (block / 2 - 1), sine[direction] + (block / 2 - 1), block / 2);
            }
        }
    }
};

const StageTwiddles stageTwiddles;

// Butterflies first .. first + count - 1 of every block of one stage, on interleaved
// points. Two at once in double lanes: the products, sums and roundings are those of
// the scalar loop, lane by lane (no fused multiply-add on this baseline).
void stageButterflies(float* data, std::uint32_t n, std::uint32_t half, std::uint32_t first, std::uint32_t count,
                      const double* cosines, const double* sines) noexcept
{
    std::uint32_t start = first;
    if (half == 1)
    {
        // The first stage, two blocks (four points) at a time: p, q of each block
        // gathered into lanes as above.
        const __m128d c = _mm_loaddup_pd(cosines);
        const __m128d s = _mm_loaddup_pd(sines);
        for (; start + 3 < n; start += 4)
        {
            float* a = data + 2 * static_cast<std::size_t>(start);
            const __m128 lo = _mm_loadu_ps(a);
            const __m128 hi = _mm_loadu_ps(a + 4);
            const __m128 ps = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 1, 0));
            const __m128 qs = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 2, 3, 2));
            const __m128d qa = _mm_cvtps_pd(qs);
            const __m128d qb = _mm_cvtps_pd(_mm_movehl_ps(qs, qs));
            const __m128d ta = _mm_addsub_pd(_mm_mul_pd(c, qa), _mm_mul_pd(s, _mm_shuffle_pd(qa, qa, 1)));
            const __m128d tb = _mm_addsub_pd(_mm_mul_pd(c, qb), _mm_mul_pd(s, _mm_shuffle_pd(qb, qb, 1)));
            const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(ta), _mm_cvtpd_ps(tb));
            const __m128 sum = _mm_add_ps(ps, t);
            const __m128 difference = _mm_sub_ps(ps, t);
            _mm_storeu_ps(a, _mm_shuffle_ps(sum, difference, _MM_SHUFFLE(1, 0, 1, 0)));
            _mm_storeu_ps(a + 4, _mm_shuffle_ps(sum, difference, _MM_SHUFFLE(3, 2, 3, 2)));
        }
    }
    for (; start < n; start += 2 * half)
    {
        float* pBase = data + 2 * static_cast<std::size_t>(start);
        float* qBase = pBase + 2 * static_cast<std::size_t>(half);
        std::uint32_t k = 0;
        for (; k + 1 < count; k += 2)
        {
            float* p = pBase + 2 * static_cast<std::size_t>(k);
            float* q = qBase + 2 * static_cast<std::size_t>(k);
            const __m128 qs = _mm_loadu_ps(q);
            const __m128d qa = _mm_cvtps_pd(qs);
            const __m128d qb = _mm_cvtps_pd(_mm_movehl_ps(qs, qs));
            // (c qr - s qi, c qi + s qr) per point
            const __m128d ta = _mm_addsub_pd(_mm_mul_pd(_mm_loaddup_pd(cosines + k), qa),
                                             _mm_mul_pd(_mm_loaddup_pd(sines + k), _mm_shuffle_pd(qa, qa, 1)));
            const __m128d tb = _mm_addsub_pd(_mm_mul_pd(_mm_loaddup_pd(cosines + k + 1), qb),
                                             _mm_mul_pd(_mm_loaddup_pd(sines + k + 1), _mm_shuffle_pd(qb, qb, 1)));
            const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(ta), _mm_cvtpd_ps(tb));
            const __m128 ps = _mm_loadu_ps(p);
            _mm_storeu_ps(q, _mm_sub_ps(ps, t));
            _mm_storeu_ps(p, _mm_add_ps(ps, t));
        }
        for (; k < count; ++k)
        {
            const double c = cosines[k];
            const double s = sines[k];
            float* p = pBase + 2 * static_cast<std::size_t>(k);
            float* q = qBase + 2 * static_cast<std::size_t>(k);
            const double qr = q[0];
            const double qi = q[1];
            const float tr = static_cast<float>(c * qr - s * qi);
            const float ti = static_cast<float>(c * qi + s * qr);
            q[0] = p[0] - tr;
            q[1] = p[1] - ti;
            p[0] = p[0] + tr;
            p[1] = p[1] + ti;
        }
    }
}

} // namespace

void Fft::interleavedButterflies(float* data, std::uint32_t n, bool inverse) noexcept
{
    const int direction = inverse ? 1 : 0;
    double angle = inverse ? twoPi : -twoPi;
    for (std::uint32_t block = 2; block <= n; block <<= 1)
    {
        const std::uint32_t half = block / 2;
        angle *= 0.5;
        if (block <= StageTwiddles::maxBlock)
        {
            stageButterflies(data, n, half, 0, half, stageTwiddles.cosine[direction] + (half - 1),
                             stageTwiddles.sine[direction] + (half - 1));
            continue;
        }
        // Longer stages run their recurrence in chunks: 4 KiB of stack.
        constexpr std::uint32_t chunk = 256;
        double cosines[chunk];
        double sines[chunk];
        TwiddleRun run(angle);
        for (std::uint32_t first = 0; first < half; first += chunk)
        {
            const std::uint32_t count = half - first < chunk ? half - first : chunk;
            run.fill(cosines, sines, count);
            stageButterflies(data, n, half, first, count, cosines, sines);
        }
    }
}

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
