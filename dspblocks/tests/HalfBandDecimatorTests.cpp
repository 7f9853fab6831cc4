/*
 * Checks a two-to-one decimator against the symmetric 35-tap kernel it stands for, written out in
 * full and convolved directly. The decimator keeps partial sums in registers between calls, so a
 * signal may be cut into blocks, and reset is needed before an unrelated one. The count given to
 * process is in outputs and consumes twice as many inputs.
 */
#include "dspblocks/resampling/HalfBandDecimator.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Tamber::Dsp::HalfBandDecimator;

// The 35-tap kernel the transposed form computes: centre tap c0 at 17, the odd
// taps mirrored around it, every other even offset zero.
std::array<double, 35> kernel()
{
    const auto taps = HalfBandDecimator::defaultCoefficients();
    std::array<double, 35> h{};
    h[17] = taps[0];
    for (std::size_t k = 1; k < HalfBandDecimator::numCoefficients; ++k)
    {
        // Tap 1 goes to offset 1, indices 16 and 18; tap 9 goes to offset 17, the two ends 0 and
        // 34.
        const std::size_t offset = 2 * k - 1;
        h[17 - offset] = taps[k];
        h[17 + offset] = taps[k];
    }
    return h;
}

TEST(HalfBandDecimator, TheCoefficientsAreExactlyTheTabledFloats)
{
    struct Case
    {
        const char* tap;
        float value;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"c0", 0.5f, 0x3f000000u},
        {"c1", 0.314356238f, 0x3ea0f34du},
        {"c3", -0.094751589f, 0xbdc20d1fu},
        {"c5", 0.0463142134f, 0x3d3db3f9u},
        {"c7", -0.0240881704f, 0xbcc5548eu},
        {"c9", 0.0120250406f, 0x3c4504adu},
        {"c11", -0.00543170841f, 0xbbb1fc79u},
        {"c13", 0.00207426259f, 0x3b07f05au},
        {"c15", -0.000572688237f, 0xba162075u},
        {"c17", 0.0000518944944f, 0x3859a94au},
    };
    const HalfBandDecimator decimator;
    // The first check guards the stored coefficients, the second the decimal literals in this
    // table, which must round to the same floats.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(decimator.getCoefficients()[i]), cases[i].bits) << cases[i].tap;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cases[i].value), cases[i].bits) << cases[i].tap << " as written";
    }
}

TEST(HalfBandDecimator, ItsGainAtDcIsJustUnderOne)
{
    // The centre tap plus twice the sum of the others: 0.5 + 2 × 0.2499775 = 0.999955.
    EXPECT_NEAR(HalfBandDecimator::dcGain(), 0.99995f, 1e-5f);
    HalfBandDecimator decimator;
    // From output 17 on, the 35 taps are filled with ones, so the last of 100 outputs has settled
    // at the DC gain. Output 0 has seen one sample through tap index 0, which is coefficient 9.
    std::vector<float> ones(200, 1.0f), out(100);
    decimator.process(ones.data(), out.data(), 100);
    EXPECT_NEAR(out.back(), HalfBandDecimator::dcGain(), 1e-6f);
    EXPECT_FLOAT_EQ(out[0], decimator.getCoefficients()[9]) << "the first output holds only the outermost tap";
}

TEST(HalfBandDecimator, ItIsThe35TapHalfBandKernelKeepingEveryOtherOutput)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(512);
    for (float& x : input)
        x = noise(random);

    // Split over blocks of different lengths: the registers carry across calls.
    HalfBandDecimator decimator;
    std::vector<float> output(256);
    // The input offset is twice the outputs made so far: 6 after 3, then 206 after 103. The counts
    // add up to 256.
    decimator.process(input.data(), output.data(), 3);
    decimator.process(input.data() + 6, output.data() + 3, 100);
    decimator.process(input.data() + 206, output.data() + 103, 153);

    const auto h = kernel();
    for (int m = 0; m < 256; ++m)
    {
        // Output m is the full convolution at input time 2m, with zeros before the start. The side
        // taps sit at even t and so weigh even inputs, while odd inputs enter through the centre
        // tap at t = 17.
        double expected = 0.0;
        for (int t = 0; t < 35; ++t)
            if (2 * m - t >= 0)
                expected += h[static_cast<std::size_t>(t)] * input[static_cast<std::size_t>(2 * m - t)];
        EXPECT_NEAR(output[static_cast<std::size_t>(m)], expected, 1e-5) << m;
    }
}

TEST(HalfBandDecimator, InPlaceMatchesSeparateBuffersAndResetForgetsThePast)
{
    std::vector<float> input(64);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i % 7) - 3.0f;

    HalfBandDecimator separate, inPlace;
    std::vector<float> out(32), buffer = input;
    separate.process(input.data(), out.data(), 32);
    // Output m is stored at index m, while its inputs are 2m and 2m + 1. Those must be read before
    // the store, or the first output would overwrite a sample still needed.
    inPlace.process(buffer.data(), buffer.data(), 32);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer[i]), std::bit_cast<std::uint32_t>(out[i])) << i;

    separate.reset();
    for (float r : separate.getRegisters())
        EXPECT_EQ(r, 0.0f);
    std::vector<float> again(32);
    separate.process(input.data(), again.data(), 32);
    EXPECT_EQ(again, out) << "after a reset the same input gives the same output";
}

} // namespace
