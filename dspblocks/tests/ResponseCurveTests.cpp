#include "dspblocks/fft/ResponseCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Tamber::Dsp::computeResponseCurve;

namespace {

// Equal-tempered A440 notes, as the displays spread their points.
float noteFrequency(float x)
{
    return 440.0f * std::pow(2.0f, (128.0f * x - 69.0f) / 12.0f);
}

std::vector<float> curveOf(std::vector<float> impulse, std::size_t points, float rate = 44100.0f)
{
    impulse.resize(4096, 0.0f);
    std::vector<float> values(points, 99.0f);
    computeResponseCurve(impulse, values, &noteFrequency, rate);
    return values;
}

} // namespace

TEST(ResponseCurve, AUnitImpulseIsFlatAtZeroDecibelsAndSilenceSitsAtTheFloor)
{
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    for (float v : curveOf(impulse, 256))
        ASSERT_NEAR(v, 0.0f, 1e-5f);
    for (float v : curveOf(std::vector<float>(2048, 0.0f), 256))
        ASSERT_EQ(v, -150.0f);
}

TEST(ResponseCurve, AnEchoShowsItsCombAndPointsReadBetweenBins)
{
    // 1 + z^-1: |H| = 2 cos(πf/fs), 6 dB at DC, falling towards Nyquist.
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = impulse[1] = 1.0f;
    const auto values = curveOf(impulse, 256);
    for (std::size_t i = 0; i < values.size(); i += 15)
    {
        const double f = noteFrequency(static_cast<float>(i) / 255.0f);
        const double expected = 20.0 * std::log10(2.0 * std::cos(M_PI * f / 44100.0));
        // The half-Hann window changes the second tap's weight by cos²(π/4096).
        EXPECT_NEAR(values[i], expected, 0.01) << f;
    }
}

TEST(ResponseCurve, PointsBeyondTheLastBinReadItAndNoPointsIsNothing)
{
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    impulse[1] = -1.0f;
    const auto low = curveOf(impulse, 2, 8000.0f); // note 128 lies far above 4 kHz
    EXPECT_TRUE(std::isfinite(low[1]));
    // Positions are limited to the last bin, 4095, next to the sample rate itself: what
    // a rate below twice note 128 shows there is the mirrored spectrum near DC.
    EXPECT_NEAR(low[1], 20.0 * std::log10(2.0 * std::sin(M_PI / 4096.0)), 0.01);
    std::vector<float> response(4096, 0.0f), none;
    computeResponseCurve(response, none, &noteFrequency, 44100.0f);
    EXPECT_TRUE(none.empty());
}
