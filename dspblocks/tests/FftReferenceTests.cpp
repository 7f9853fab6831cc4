/*
 * Compares the transform with fftw on two real signals of 1024 points, a sine that falls between
 * bins and a unit impulse. The same signal goes through both libraries, and bins 0 to n/2 are
 * compared, as the upper half of a real signal's spectrum mirrors them. The impulse is also taken
 * back through the inverse, where the scaling differs from fftw's unnormalised convention.
 */
#include "dspblocks/fft/Fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

using Tamber::Dsp::Fft;

namespace {

// fftw's own forward transform of a real signal (the reference), bins 0 to n/2.
std::vector<std::complex<float>> referenceSpectrum(const std::vector<float>& signal)
{
    const int n = static_cast<int>(signal.size());
    // The plan takes a non-const pointer, so it works on a copy. With FFTW_ESTIMATE planning
    // leaves the arrays alone; a measuring flag would overwrite the input filled in here.
    std::vector<float> in(signal);
    std::vector<fftwf_complex> out(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<std::complex<float>> bins;
    for (const auto& bin : out)
        bins.emplace_back(bin[0], bin[1]);
    return bins;
}

} // namespace

TEST(FftReference, AKilohertzSineAtFortyEightKilohertzPeaksAtItsBinAsFftwSays)
{
    constexpr std::uint32_t n = 1024;
    constexpr double rate = 48000.0, hz = 1000.0;
    std::vector<float> signal(n);
    for (std::uint32_t i = 0; i < n; ++i)
        signal[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));

    // The output has n bins although half of them would do for real input. The null pointer stands
    // for an imaginary part of zeros.
    std::vector<float> re(n), im(n);
    Fft::transform(Fft::forSize(n), signal.data(), nullptr, re.data(), im.data(), false);
    const auto reference = referenceSpectrum(signal);

    std::size_t peak = 0;
    float peakMagnitude = 0.0f;
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        const float magnitude = std::hypot(re[k], im[k]);
        // The peak magnitude is about 423, so 2e-3 is a few millionths of it. Magnitudes alone
        // would accept a conjugated spectrum; the separate real and imaginary checks pin the sign
        // of the exponent.
        EXPECT_NEAR(magnitude, std::abs(reference[k]), 2e-3f) << k;
        EXPECT_NEAR(re[k], reference[k].real(), 2e-3f) << k;
        EXPECT_NEAR(im[k], reference[k].imag(), 2e-3f) << k;
        if (magnitude > peakMagnitude)
        {
            peakMagnitude = magnitude;
            peak = k;
        }
    }
    // 1000 Hz × 1024 / 48000 = 21.33: the nearest bin is 21.
    EXPECT_EQ(peak, 21u);
    const auto referencePeak =
        std::max_element(reference.begin(), reference.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(static_cast<std::size_t>(referencePeak - reference.begin()), peak);
}

TEST(FftReference, AUnitImpulseIsFlatAndItsInverseIsPeakNormalised)
{
    constexpr std::uint32_t n = 1024;
    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> re(n), im(n);
    Fft::transform(Fft::forSize(n), impulse.data(), nullptr, re.data(), im.data(), false);
    const auto reference = referenceSpectrum(impulse);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        // Exact equality is fair here: the butterflies combine the 1 with products of zeros, so
        // nothing is rounded.
        ASSERT_EQ(re[k], 1.0f) << k;
        ASSERT_EQ(im[k], 0.0f) << k;
        ASSERT_FLOAT_EQ(std::abs(reference[k]), 1.0f) << k;
    }
    // The inverse of a flat spectrum is an impulse of 1/N, brought back to a peak of exactly 1.
    std::vector<float> backRe(n), backIm(n);
    Fft::transform(Fft::forSize(n), re.data(), im.data(), backRe.data(), backIm.data(), true);
    EXPECT_EQ(backRe[0], 1.0f);
    for (std::size_t i = 1; i < n; ++i)
        ASSERT_NEAR(backRe[i], 0.0f, 1e-6f) << i;
    EXPECT_NEAR(backIm[0], 0.0f, 1e-9f);
}
