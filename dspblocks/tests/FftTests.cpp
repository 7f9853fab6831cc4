/*
 * Tests the transform at three levels: the bit-reversal helpers, the in-place butterflies, and the
 * complete transform with its scaling. The butterflies expect input already in bit-reversed order
 * and work on any stride, so split and interleaved data can share them. The reference for them is
 * a plain recurrence that must be matched bit for bit, while the complete transform is held to
 * known spectra, a direct Fourier sum and a round trip. Forward results are unscaled; the inverse
 * brings the real part to a peak of 1.
 */
#include "dspblocks/fft/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

using Tamber::Dsp::Fft;

namespace {

struct Spectrum
{
    std::vector<float> re, im;
    explicit Spectrum(std::size_t n) : re(n), im(n) {}
};

// The length should be a power of two, since the record's bit count is the lowest set bit of the
// size. A given imaginary input must be as long as the real one; null means zeros.
Spectrum forward(const std::vector<float>& realIn, const float* imagIn = nullptr)
{
    Spectrum out(realIn.size());
    Fft::transform(Fft::forSize(static_cast<std::uint32_t>(realIn.size())), realIn.data(), imagIn, out.re.data(),
                   out.im.data(), false);
    return out;
}

std::vector<float> uniformNoise(std::size_t n, unsigned seed)
{
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = uniform(random);
    return v;
}

// The butterflies with their twiddles stepped by the three-term recurrence at every
// block, as the transform has always computed them: the bits any faster form must give.
void recurrenceButterflies(float* re, float* im, std::size_t stride, std::uint32_t n, bool inverse)
{
    double angle = inverse ? 6.2831854820251465 : -6.2831854820251465;
    for (std::uint32_t block = 2; block <= n; block <<= 1)
    {
        const std::uint32_t half = block / 2;
        // Halved before use, so a stage turns by 2π / block per step: π for blocks of 2, π/2 for
        // blocks of 4. Forward has the negative sign.
        angle *= 0.5;
        const double sinA = std::sin(angle);
        const double cosA = std::cos(angle);
        const double twoCos = 2.0 * cosA;
        for (std::uint32_t start = 0; start < n; start += block)
        {
            // Seeds the recurrence with the cosines and sines of minus one and minus two steps.
            // The first pass then gives c = 2cos²A - cos 2A = 1 and s = 0, and the second gives
            // cos A and sin A. Restarting per block keeps rounding errors from carrying into the
            // next one.
            double c1 = cosA, c2 = cosA * cosA - sinA * sinA, s1 = -sinA, s2 = -2.0 * sinA * cosA;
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
                // The products are formed in double and rounded to float once, here. Rounding at
                // another place, or fusing the multiply and add, could change the last bit.
                const float tr = static_cast<float>(c * qr - s * qi);
                const float ti = static_cast<float>(c * qi + s * qr);
                // The q point is written first because it needs the old p value; swapping these
                // with the two lines below would corrupt it.
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] = re[p] + tr;
                im[p] = im[p] + ti;
            }
        }
    }
}

} // namespace

TEST(FftButterflies, GiveTheBitsOfTheTwiddleRecurrenceInEveryLayout)
{
    struct Layout
    {
        std::size_t stride;
        bool interleaved;
        const char* why;
    };
    const Layout layouts[] = {
        {1, false, "split arrays, two points a step"},
        {2, true, "interleaved frames, two points a step"},
        {2, false, "stride 2 over separate arrays is not an interleaved frame"},
        {3, false, "any other stride"},
    };
    // Up to 16384 points: stages beyond the tabled blocks run the recurrence itself.
    for (const auto& layout : layouts)
        for (std::uint32_t n = 1; n <= 16384; n <<= 1)
            for (const bool inverse : {false, true})
            {
                // Room for two arrays of n points at the given stride. For stride 3 and n = 4 that
                // is 24 floats, the real part at 0, 3, 6, 9 and the imaginary part at 12, 15, 18,
                // 21.
                const auto values = uniformNoise(2 * n * layout.stride, n + 5);
                auto mine = values;
                auto reference = values;
                float* re = mine.data();
                float* im = layout.interleaved ? re + 1 : re + n * layout.stride;
                float* refRe = reference.data();
                float* refIm = layout.interleaved ? refRe + 1 : refRe + n * layout.stride;
                Fft::butterflies(re, im, layout.stride, n, inverse);
                recurrenceButterflies(refRe, refIm, layout.stride, n, inverse);
                // Compares the complete buffer, so a write into the gaps between strided points,
                // or past an interleaved frame's 2n floats, is caught as well.
                ASSERT_EQ(std::memcmp(mine.data(), reference.data(), mine.size() * sizeof(float)), 0)
                    << layout.why << ", " << n << " points, inverse " << inverse;
            }
}

TEST(FftTransform, AZeroSizeLeavesTheOutputsUntouched)
{
    float re[2] = {7.0f, 7.0f}, im[2] = {9.0f, 9.0f};
    const float in[2] = {1.0f, 2.0f};
    Fft::transform(Fft{0, 0}, in, in, re, im, false);
    Fft::transform(Fft{0, 0}, in, in, re, im, true);
    EXPECT_EQ(re[0], 7.0f);
    EXPECT_EQ(im[1], 9.0f);
}

TEST(FftTransform, OnePointIsCopiedAndItsInverseComesBackAtFullScale)
{
    struct Case
    {
        float in;
        bool inverse;
        float re;
        const char* why;
    };
    // The inverse divides by the largest absolute real value, which keeps the sign: -3 / 3 = -1.
    // The outputs start at 5 so that a missing write would show.
    const Case cases[] = {
        {0.25f, false, 0.25f, "forward of one point is the point"},
        {0.25f, true, 1.0f, "the inverse normalises the real peak to +1"},
        {-3.0f, true, -1.0f, "a negative peak becomes -1"},
        {0.0f, true, 0.0f, "silence stays silence: no division by a zero peak"},
    };
    for (const auto& c : cases)
    {
        float re = 5.0f, im = 5.0f;
        Fft::transform(Fft{1, 0}, &c.in, nullptr, &re, &im, c.inverse);
        EXPECT_EQ(re, c.re) << c.why;
        EXPECT_EQ(im, 0.0f) << c.why << ": a null imaginary input reads as zeros";
    }
}

TEST(FftTransform, ImpulsesAndConstantsGiveTheirTextbookSpectra)
{
    // An impulse at index 1 gives cos w - i sin w. At k = 1024 that is -i; a reversed direction
    // would give +i.
    constexpr std::size_t n = 4096;
    std::vector<float> impulse0(n, 0.0f), impulse1(n, 0.0f), ones(n, 1.0f);
    impulse0[0] = 1.0f;
    impulse1[1] = 1.0f;

    const auto flat = forward(impulse0);
    const auto rotating = forward(impulse1);
    const auto dc = forward(ones);
    EXPECT_FLOAT_EQ(dc.re[0], static_cast<float>(n));
    for (std::size_t k = 0; k < n; ++k)
    {
        ASSERT_EQ(flat.re[k], 1.0f) << k;
        ASSERT_EQ(flat.im[k], 0.0f) << k;
        // The negative exponent of the forward direction.
        const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / n;
        ASSERT_NEAR(rotating.re[k], std::cos(w), 1e-5) << k;
        ASSERT_NEAR(rotating.im[k], -std::sin(w), 1e-5) << k;
        if (k > 0)
        {
            ASSERT_NEAR(dc.re[k], 0.0f, 1e-3f) << k;
            ASSERT_NEAR(dc.im[k], 0.0f, 1e-3f) << k;
        }
    }
}

TEST(FftTransform, MatchesTheDiscreteFourierSumForComplexInput)
{
    constexpr std::size_t n = 64;
    const auto re = uniformNoise(n, 3);
    // Random complex input has no mirror symmetry in its spectrum, so both halves are tested
    // independently. The sum runs in double, leaving the float transform as the main source of
    // error.
    const auto im = uniformNoise(n, 4);
    const auto out = forward(re, im.data());
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            sum += std::complex<double>(re[j], im[j]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * j) / n);
        EXPECT_NEAR(out.re[k], sum.real(), 1e-4) << k;
        EXPECT_NEAR(out.im[k], sum.imag(), 1e-4) << k;
    }
}

TEST(FftTransform, InverseOfForwardGivesTheSignalBackAtFullScale)
{
    constexpr std::size_t n = 1024;
    auto signal = uniformNoise(n, 7);
    // Keeps the peak below 1, so a plain round trip that returned the original level would fail:
    // with a peak of 0.3, a sample of 0.15 has to come back as 0.5.
    for (auto& x : signal)
        x *= 0.3f;
    float peak = 0.0f;
    for (float x : signal)
        peak = std::max(peak, std::fabs(x));

    const auto spectrum = forward(signal);
    Spectrum back(n);
    Fft::transform(Fft::forSize(n), spectrum.re.data(), spectrum.im.data(), back.re.data(), back.im.data(), true);
    float backPeak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        EXPECT_NEAR(back.re[i], signal[i] / peak, 1e-5f) << i;
        EXPECT_NEAR(back.im[i], 0.0f, 1e-6f) << i << ": the imaginary part keeps only the 1/N scale";
        backPeak = std::max(backPeak, std::fabs(back.re[i]));
    }
    EXPECT_NEAR(backPeak, 1.0f, 1e-7f);

    const std::vector<float> zeros(n, 0.0f);
    // The buffers still hold the previous result, so zeros here mean silence was really written
    // and the peak of 0 was not divided by.
    Fft::transform(Fft::forSize(n), zeros.data(), zeros.data(), back.re.data(), back.im.data(), true);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(back.re[i], 0.0f);
}

TEST(FftButterflies, InterleavedFramesGetTheSameValuesAsSplitArrays)
{
    constexpr std::uint32_t n = 256;
    const auto re = uniformNoise(n, 11);
    const auto im = uniformNoise(n, 12);
    const auto split = forward(re, im.data());

    const Fft fft = Fft::forSize(n);
    std::vector<float> frame(2 * n);
    for (std::uint32_t j = 0; j < n; ++j)
    {
        // Puts the input into the order the butterflies expect. With 8 bits, index 1 goes to 128,
        // so its pair lands in floats 256 and 257.
        const std::uint32_t r = Fft::reverseBits(j, fft.bits);
        frame[2 * r] = re[j];
        frame[2 * r + 1] = im[j];
    }
    Fft::butterflies(frame.data(), frame.data() + 1, 2, n, false);
    for (std::uint32_t k = 0; k < n; ++k)
    {
        ASSERT_EQ(frame[2 * k], split.re[k]) << k;
        ASSERT_EQ(frame[2 * k + 1], split.im[k]) << k;
    }
}

TEST(FftRecord, BitsAreTheLowestSetBitOfTheSize)
{
    EXPECT_EQ(Fft::forSize(4096).bits, 12);
    EXPECT_EQ(Fft::forSize(1).bits, 0);
    EXPECT_EQ(Fft::forSize(0).bits, 0);
    // Within 12 bits, bit 0 moves to bit 11, which is 2048. In 3 bits, 6 is 110 and reads
    // backwards as 011, which is 3.
    EXPECT_EQ(Fft::reverseBits(1, 12), 2048u);
    EXPECT_EQ(Fft::reverseBits(6, 3), 3u);
    std::uint32_t reversed = 0;
    // nextReversed adds one from the top bit down, carrying towards the low end: 0, 32, 16, 48 and
    // so on. It steps together with i, and after 64 steps the carry runs out at the bottom.
    for (std::uint32_t i = 0; i < 64; ++i, reversed = Fft::nextReversed(reversed, 6))
        ASSERT_EQ(reversed, Fft::reverseBits(i, 6)) << i;
    EXPECT_EQ(reversed, 0u) << "the counter wraps";
    EXPECT_EQ(Fft::nextReversed(0, 0), 0u) << "one point: every index maps to 0";
}
