#include "dspblocks/fft/Fft.h"

#include <bit>
#include <cmath>

#include "dspblocks/simd/LaneMoves.h"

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

using Floats = VSimd<float, 4>;
using FloatPair = VSimd<float, 2>;
using Doubles = VSimd<double, 2>;

// The twiddle product of one interleaved point q = (qr, qi) in double lanes, with
// cosine = (c, c) and sine = (s, s): (c qr - s qi, c qi + s qr), the same operations
// as the scalar butterfly.
Doubles twiddled(Doubles q, Doubles cosine, Doubles sine) noexcept
{
    return subtractThenAdd(cosine * q, sine * swapped(q));
}

// The rounded twiddle products of two interleaved points (four floats).
Floats twiddledPair(Floats points, Doubles cos0, Doubles sin0, Doubles cos1, Doubles sin1) noexcept
{
    return narrow(twiddled(widenLow(points), cos0, sin0), twiddled(widenHigh(points), cos1, sin1));
}

// A tabled stage on interleaved points (im == re + 1): two points per step. The first
// two stages, with one and two points a block, keep their twiddles in registers.
void interleavedStage(float* data, std::uint32_t n, std::uint32_t half, const double* cosines,
                      const double* sines) noexcept
{
    if (half == 1 && n >= 4)
    {
        // Two blocks a step: (p0, q0) and (p1, q1) are adjacent.
        const Doubles c(cosines[0]);
        const Doubles s(sines[0]);
        for (float* p = data; p != data + 2 * static_cast<std::size_t>(n); p += 8)
        {
            const Floats a = Floats::load(p);
            const Floats b = Floats::load(p + 4);
            const Floats t = twiddledPair(highHalves(a, b), c, s, c, s);
            const Floats top = lowHalves(a, b);
            const Floats sum = top + t;
            const Floats difference = top - t;
            lowHalves(sum, difference).store(p);
            highHalves(sum, difference).store(p + 4);
        }
        return;
    }
    if (half == 2)
    {
        const Doubles c0(cosines[0]), s0(sines[0]);
        const Doubles c1(cosines[1]), s1(sines[1]);
        for (float* p = data; p != data + 2 * static_cast<std::size_t>(n); p += 8)
        {
            const Floats t = twiddledPair(Floats::load(p + 4), c0, s0, c1, s1);
            const Floats top = Floats::load(p);
            (top - t).store(p + 4);
            (top + t).store(p);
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
            const Floats t = twiddledPair(Floats::load(p + offset), Doubles::loadBroadcast(cosines + k),
                                          Doubles::loadBroadcast(sines + k), Doubles::loadBroadcast(cosines + k + 1),
                                          Doubles::loadBroadcast(sines + k + 1));
            const Floats top = Floats::load(p);
            (top - t).store(p + offset);
            (top + t).store(p);
        }
        for (; k < half; ++k, p += 2)
        {
            const Doubles q = widen(FloatPair::loadPair(p + offset));
            const FloatPair t =
                narrow(twiddled(q, Doubles::loadBroadcast(cosines + k), Doubles::loadBroadcast(sines + k)));
            const FloatPair top = FloatPair::loadPair(p);
            (top - t).storePair(p + offset);
            (top + t).storePair(p);
        }
    }
}

// The rounded twiddle products of two split points: c qr - s qi and c qi + s qr, in
// lanes 0 and 1 (the others zero).
void twiddledSplit(Doubles qr, Doubles qi, Doubles c, Doubles s, Floats& tr, Floats& ti) noexcept
{
    tr = asFourLanes(narrow(c * qr - s * qi));
    ti = asFourLanes(narrow(c * qi + s * qr));
}

// A tabled stage on split arrays: four points per step where the blocks allow, real
// and imaginary parts each in a register. The first two stages keep their twiddles
// in registers.
void splitStage(float* re, float* im, std::uint32_t n, std::uint32_t half, const double* cosines,
                const double* sines) noexcept
{
    if (half == 1 && n >= 4)
    {
        // Two blocks a step: p0, q0, p1, q1 are adjacent, so the even lanes hold the
        // blocks' first points and the odd lanes their second.
        const Doubles c(cosines[0]);
        const Doubles s(sines[0]);
        for (std::uint32_t p = 0; p < n; p += 4)
        {
            const Floats r = Floats::load(re + p);
            const Floats i = Floats::load(im + p);
            Floats tr, ti;
            twiddledSplit(widenLow(oddLanes(r, r)), widenLow(oddLanes(i, i)), c, s, tr, ti);
            const Floats pr = evenLanes(r, r);
            const Floats pi = evenLanes(i, i);
            interleaveLow(pr + tr, pr - tr).store(re + p);
            interleaveLow(pi + ti, pi - ti).store(im + p);
        }
        return;
    }
    if (half == 2)
    {
        const Doubles c = Doubles::load(cosines);
        const Doubles s = Doubles::load(sines);
        for (std::uint32_t p = 0; p < n; p += 4)
        {
            const Floats r = Floats::load(re + p);
            const Floats i = Floats::load(im + p);
            Floats tr, ti;
            twiddledSplit(widenHigh(r), widenHigh(i), c, s, tr, ti);
            lowHalves(r + tr, r - tr).store(re + p);
            lowHalves(i + ti, i - ti).store(im + p);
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
            const Floats qr = Floats::load(re + q);
            const Floats qi = Floats::load(im + q);
            Floats tr0, ti0, tr1, ti1;
            twiddledSplit(widenLow(qr), widenLow(qi), Doubles::load(cosines + k), Doubles::load(sines + k), tr0, ti0);
            twiddledSplit(widenHigh(qr), widenHigh(qi), Doubles::load(cosines + k + 2), Doubles::load(sines + k + 2),
                          tr1, ti1);
            const Floats tr = lowHalves(tr0, tr1);
            const Floats ti = lowHalves(ti0, ti1);
            const Floats pr = Floats::load(re + p);
            const Floats pi = Floats::load(im + p);
            (pr - tr).store(re + q);
            (pi - ti).store(im + q);
            (pr + tr).store(re + p);
            (pi + ti).store(im + p);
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
