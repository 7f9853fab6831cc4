/*
 * Checks the lattice filter together with the linear prediction that supplies its reflection
 * coefficients and gain. The fixture analyses a block of low-passed noise once per test, and the
 * filter tests run all-pole and all-zero passes with the result. Both passes work in place and
 * keep state between calls, so the tests copy a signal before filtering it and use a separate
 * filter for each run they compare. The prediction tests then cover silence, order 0, blocks
 * shorter than the order and orders beyond the limit.
 */
#include "dspblocks/filters/LatticeFilter.h"
#include "dspblocks/filters/LinearPrediction.h"
#include "tests/support/AllocationCounter.h"

#include "tests/support/Q7Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::noise;

namespace {

// Noise through a one-pole low-pass: neighbouring samples correlate positively, as
// in a voice.
std::vector<float> colouredNoise(std::size_t n, unsigned seed)
{
    // The filter runs in place: each x is read before the new state overwrites it. From silence a
    // single 1 becomes 0.2, then 0.16, 0.128 and so on, and a constant input settles at its own
    // value, as 0.2 / (1 - 0.8) = 1.
    auto v = noise(static_cast<std::int64_t>(n), 1.0f, seed);
    float state = 0.0f;
    for (auto& x : v)
        x = state = 0.8f * state + 0.2f * x;
    return v;
}

class LatticeFilterTest : public ::testing::Test
{
protected:
    static constexpr int order = 12;

    void SetUp() override
    {
        const auto voice = colouredNoise(1024, 1);
        gain = computeReflectionCoefficients(coefficients, order, voice.data(), 1024);
        // A gain of 0 would silence the synthesis, and the tests that compare outputs would then
        // pass on zeros alone.
        ASSERT_GT(gain, 0.0f);
    }

    float coefficients[order] = {};
    float gain = 0.0f;
    // setup() takes the gain by address, so the neutral gain needs a variable of its own.
    float unity = 1.0f;
};

} // namespace

TEST_F(LatticeFilterTest, AllPoleThenAllZeroGivesTheInputBack)
{
    LatticeFilter synthesis, analysis;
    // Each form multiplies by its gain, so a gain g in both would return the input scaled by g *
    // g; with unity the two passes cancel and only rounding is left for the tolerance.
    synthesis.setup(coefficients, order, &unity, 1);
    analysis.setup(coefficients, order, &unity, 1);
    const auto input = colouredNoise(2000, 2);
    auto signal = input;
    synthesis.processAllPole(signal.data(), 2000, 1);
    analysis.processAllZero(signal.data(), 2000, 1);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(signal[i], input[i], 1e-5f) << i;
}

TEST_F(LatticeFilterTest, TwoStateSetsKeepInterleavedChannelsApart)
{
    const auto left = colouredNoise(500, 3);
    const auto right = colouredNoise(500, 4);
    std::vector<float> stereo;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    LatticeFilter both;
    // The last argument asks for two state sets. Successive samples take them in turn, which
    // matches left and right alternating in the buffer, so the pass below covers all 1000 samples
    // with a stride of 1.
    both.setup(coefficients, order, &gain, 2);
    both.processAllPole(stereo.data(), static_cast<std::int64_t>(stereo.size()), 1);

    // Each channel alone through a filter of its own.
    for (const auto& [channel, offset] : {std::pair{&left, 0}, std::pair{&right, 1}})
    {
        LatticeFilter alone;
        alone.setup(coefficients, order, &gain, 1);
        // A copy, because the pass overwrites its buffer and the channel itself is const.
        auto mono = *channel;
        alone.processAllPole(mono.data(), static_cast<std::int64_t>(mono.size()), 1);
        // The first sample goes to state set 1, then 0, 1, ...: only the rotation matters.
        for (std::size_t i = 0; i < mono.size(); ++i)
            ASSERT_EQ(stereo[2 * i + static_cast<std::size_t>(offset)], mono[i])
                << "channel " << offset << ", sample " << i;
    }
}

TEST_F(LatticeFilterTest, AStrideReadsEveryStrideThSampleOnly)
{
    auto input = colouredNoise(300, 5);
    auto strided = input;
    LatticeFilter everyThird, plain;
    everyThird.setup(coefficients, order, &gain, 1);
    plain.setup(coefficients, order, &gain, 1);
    // The count is of filtered samples, not of buffer length: 100 samples at a stride of 3 span
    // all 300.
    everyThird.processAllZero(strided.data(), 100, 3);
    std::vector<float> picked;
    // Picked from `input`, since `strided` has already been overwritten by its own pass.
    for (std::size_t i = 0; i < 300; i += 3)
        picked.push_back(input[i]);
    plain.processAllZero(picked.data(), 100, 1);
    // Sample 6 must equal picked[2] as filtered by the plain pass, while samples 7 and 8 must be
    // exactly the input.
    for (std::size_t i = 0; i < 300; ++i)
        ASSERT_EQ(strided[i], i % 3 == 0 ? picked[i / 3] : input[i]) << i;
}

TEST_F(LatticeFilterTest, SetupClearsOnlyWhenASizeChanges)
{
    LatticeFilter filter;
    filter.setup(coefficients, order, &unity, 1);
    float impulse[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // Leaves non-zero states behind. A zero sample fed in later then shows by its output whether
    // they survived.
    filter.processAllPole(impulse, 4, 1);

    float afterSameSizes[1] = {0.0f};
    filter.setup(coefficients, order, &unity, 1);
    filter.processAllPole(afterSameSizes, 1, 1);
    EXPECT_NE(afterSameSizes[0], 0.0f) << "the ringing goes on";

    float afterNewOrder[1] = {0.0f};
    // One order less changes the number of states, so this setup has to start from silence.
    filter.setup(coefficients, order - 1, &unity, 1);
    filter.processAllPole(afterNewOrder, 1, 1);
    EXPECT_EQ(afterNewOrder[0], 0.0f) << "new states start silent";

    // `impulse` holds the output of the first pass by now, as the filter works in place. Here it
    // serves just to excite the states again, so that clear() has something to remove.
    filter.processAllPole(impulse, 1, 1);
    filter.clear();
    float afterClear[1] = {0.0f};
    filter.processAllPole(afterClear, 1, 1);
    EXPECT_EQ(afterClear[0], 0.0f);
}

TEST_F(LatticeFilterTest, ProcessingAllocatesNothing)
{
    LatticeFilter filter;
    filter.setup(coefficients, order, &gain, 2);
    auto signal = colouredNoise(1024, 6);
    // Created after setup() and the signal, whose allocations are allowed; just the two passes are
    // counted.
    TestSupport::AllocationCounter counter;
    filter.processAllZero(signal.data(), 1024, 1);
    filter.processAllPole(signal.data(), 1024, 1);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(LinearPrediction, ASilentBlockGivesGainZeroAndSilentSynthesis)
{
    const std::vector<float> silence(256, 0.0f);
    // Given values beforehand, so that the synthesis below has defined coefficients whatever the
    // analysis writes for a silent block.
    float k[8];
    for (float& v : k)
        v = 0.0f;
    const float gain = computeReflectionCoefficients(k, 8, silence.data(), 256);
    EXPECT_EQ(gain, 0.0f);

    LatticeFilter synthesis;
    synthesis.setup(k, 8, &gain, 1);
    auto excitation = colouredNoise(256, 7);
    synthesis.processAllPole(excitation.data(), 256, 1);
    for (float y : excitation)
        ASSERT_EQ(y, 0.0f);
}

TEST(LinearPrediction, PositivelyCorrelatedSamplesGiveANegativeFirstCoefficient)
{
    const auto voice = colouredNoise(4096, 8);
    // Lags 0 and 1 of the autocorrelation, summed in double. The last sample has no right-hand
    // neighbour, so lag 1 has one product fewer.
    double r0 = 0.0, r1 = 0.0;
    for (std::size_t j = 0; j < voice.size(); ++j)
    {
        r0 += voice[j] * voice[j];
        if (j + 1 < voice.size())
            r1 += voice[j] * voice[j + 1];
    }
    float k[4];
    computeReflectionCoefficients(k, 4, voice.data(), 4096);
    EXPECT_LT(k[0], 0.0f);
    // The analysis raises lag 0 by a factor of 1.001 before dividing, and the coefficient has the
    // opposite sign to the correlation.
    EXPECT_NEAR(k[0], -r1 / (1.001 * r0), 1e-3);
}

TEST(LinearPrediction, OrderZeroAndShortBlocks)
{
    const float samples[2] = {1.0f, 0.5f};
    float k[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    // At order 0 nothing is predicted, so the gain is the root of the raised lag 0: 1 * 1 + 0.5 *
    // 0.5 = 1.25, and sqrt(1.001 * 1.25) is about 1.1186.
    EXPECT_FLOAT_EQ(computeReflectionCoefficients(k, 0, samples, 2), std::sqrt(1.001f * 1.25f));
    EXPECT_EQ(k[0], 9.0f) << "order 0 writes no coefficient";

    // Lags at or beyond the block's length count as 0.
    const float autocorrelation[5] = {1.25f, 0.5f, 0.0f, 0.0f, 0.0f};
    float fromSamples[4], fromAutocorrelation[4];
    const float g1 = computeReflectionCoefficients(fromSamples, 4, samples, 2);
    // Order 4 needs five lags, 0 to 4. Two samples give just 1.25 and 1 * 0.5 = 0.5, the rest
    // being 0. The results must match exactly, not within a tolerance.
    const float g2 = reflectionCoefficientsFromAutocorrelation(fromAutocorrelation, 4, autocorrelation);
    EXPECT_EQ(g1, g2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fromSamples[i], fromAutocorrelation[i]) << i;

    // Order 0 in both lattice forms is a gain.
    float gain = 0.5f;
    LatticeFilter pole, zero;
    // With no stages there are no coefficients to read, so a null pointer is accepted. The two
    // passes each halve the signal: 0.8 becomes 0.4, then 0.2.
    pole.setup(nullptr, 0, &gain, 1);
    zero.setup(nullptr, 0, &gain, 1);
    float x[2] = {0.8f, -0.4f};
    pole.processAllPole(x, 2, 1);
    zero.processAllZero(x, 2, 1);
    EXPECT_FLOAT_EQ(x[0], 0.2f);
    EXPECT_FLOAT_EQ(x[1], -0.1f);
}

TEST(LinearPrediction, OrdersAbove127AreHeldTo127)
{
    const auto voice = colouredNoise(2048, 9);
    // 42 marks the entries that have not been written. With 127 coefficients the last one written
    // is k[126], and everything from index 127 on must keep the mark.
    std::vector<float> k(200, 42.0f);
    const float gain = computeReflectionCoefficients(k.data(), 200, voice.data(), 2048);
    EXPECT_GT(gain, 0.0f);
    EXPECT_NE(k[126], 42.0f);
    for (std::size_t i = maxPredictionOrder; i < k.size(); ++i)
        ASSERT_EQ(k[i], 42.0f) << "coefficient " << i << " lies past the analysis";

    // Sized for the order asked for, lags 0 to 200, although the analysis is held to 127.
    std::vector<float> autocorrelation(201, 0.0f);
    autocorrelation[0] = 1.0f;
    std::vector<float> fromR(200, 42.0f);
    reflectionCoefficientsFromAutocorrelation(fromR.data(), 200, autocorrelation.data());
    EXPECT_EQ(fromR[127], 42.0f);
}
