/*
 * Compares the oversampling policies, which take one sample per call, run a shaper at 1, 2, 4 or 8
 * times the rate and return one sample. An impulse shows the taps of a single stage, a ramp shows
 * the delay, and a constant shows the gain and the number of shaper calls. The helper through
 * gives each run a new policy, since a policy keeps its filter history between calls. Each value
 * carries two lanes, which must not leak into each other.
 */
#include "dspblocks/resampling/Decimator9.h"
#include "dspblocks/resampling/OversampleCombiner.h"
#include "dspblocks/resampling/OversampleNone.h"
#include "dspblocks/simd/VSimd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Lanes = VSimd<float, 2>;
using Decimator5 = Tamber::Dsp::Decimator5<Lanes>;
using Rate1 = Tamber::OversampleNone<Lanes>;
using Rate2 = Tamber::Oversample2X<Lanes, Decimator5>;
using Rate4 = Tamber::Oversample4X<Lanes>;
using Rate8 = Tamber::Oversample8X<Lanes>;
// The limiter's innermost stage: the 19-tap decimator at 2x.
using Rate2Long = Tamber::Oversample2X<Lanes, Tamber::Dsp::Decimator9<Lanes>>;

// F is the outermost tap and H the one next to the centre tap of 0.5. Unity gain at DC needs 2 *
// (F + G + H) + 0.5 = 1, so the three add up to 0.25.
constexpr float F = Tamber::Dsp::Decimator5<float>::c3;
constexpr float G = Tamber::Dsp::Decimator5<float>::c2;
constexpr float H = Tamber::Dsp::Decimator5<float>::c1;

// With a shaper that changes nothing the whole policy is linear, so its output shows the filters
// alone.
Lanes identity(Lanes x)
{
    return x;
}

// The outputs of a policy for the inputs (left and right lane), through the identity.
template <class Policy>
std::vector<Lanes> through(const std::vector<Lanes>& inputs)
{
    Policy policy;
    std::vector<Lanes> out;
    for (const Lanes& x : inputs)
        out.push_back(policy.process(x, identity));
    return out;
}

// One policy as the table rows see it: the left-lane output for a left-lane input.
struct Rate
{
    std::string name;
    int factor;
    float delay; // in input samples, where the shaper is linear
    std::function<std::vector<Lanes>(const std::vector<Lanes>&)> run;
};

// Each further stage works at twice the rate of the one before, so its 3 samples of delay count
// for half as much at the input: 3, then 1.5, then 0.75, which makes 5.25 at rate 8.
std::vector<Rate> rates()
{
    return {
        {"rate 1: the shaper on the sample itself", Rate1::factor, 0.0f, &through<Rate1>},
        {"rate 2: one Decimator5 stage, 3 samples", Rate2::factor, 3.0f, &through<Rate2>},
        {"rate 4: 3 + 1.5 samples", Rate4::factor, 4.5f, &through<Rate4>},
        {"rate 8: 3 + 1.5 + 0.75 samples", Rate8::factor, 5.25f, &through<Rate8>},
        {"rate 2 through the 19-tap stage: 5 samples", Rate2Long::factor, 5.0f, &through<Rate2Long>},
    };
}

} // namespace

TEST(OversamplingPolicies, AnImpulseAtRateTwoGivesTheHalfWeightedTapsSymmetricAroundSampleThree)
{
    std::vector<Lanes> impulse(9, Lanes(0.0f));
    impulse[0] = Lanes(1.0f, 0.0f);
    const auto out = through<Rate2>(impulse);
    // The midpoints 0.5 at samples 0 and 1 meet the odd taps; the impulse itself the centre.
    const float expected[] = {F / 2, (F + G) / 2, (G + H) / 2, H + 0.5f, (H + G) / 2, (G + F) / 2, F / 2, 0.0f, 0.0f};
    // The two midpoints of 0.5 slide along the taps F, G, H, H, G, F. Output 1 is F / 2 + G / 2;
    // output 3 has both midpoints on an H, which makes H, plus 0.5 from the centre tap.
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_FLOAT_EQ(out[i][0], expected[i]) << i;
        EXPECT_EQ(out[i][1], 0.0f) << i << ": the right lane never hears the left";
    }
}

TEST(OversamplingPolicies, EveryRateDelaysARampByItsGroupDelayAndKeepsTheLanesApart)
{
    for (const Rate& rate : rates())
    {
        SCOPED_TRACE(rate.name);
        std::vector<Lanes> ramp;
        for (int n = 0; n < 40; ++n)
            ramp.emplace_back(0.01f * static_cast<float>(n), 0.0f);
        const auto out = rate.run(ramp);
        // Linear phase and unity gain at DC: a ramp comes out as the same ramp, later.
        for (int n = 20; n < 40; ++n)
        {
            // The midpoint of two ramp samples lies on the ramp itself, so interpolation adds no
            // error. At rate 8 sample 20 must read 0.01 * (20 - 5.25) = 0.1475. The first 20
            // outputs are skipped because the history still holds the zeros from before the ramp.
            EXPECT_NEAR(out[static_cast<std::size_t>(n)][0], 0.01f * (static_cast<float>(n) - rate.delay), 2e-6f) << n;
            EXPECT_EQ(out[static_cast<std::size_t>(n)][1], 0.0f) << n;
        }
    }
}

TEST(OversamplingPolicies, EveryRateRunsTheShaperFactorTimesPerSampleAndPassesAConstant)
{
    // The policy is taken by value, so each case starts with an empty history. One shaper call
    // serves both lanes, which is why rate 4 makes 32 * 4 = 128 calls and not 256.
    const auto count = [](auto policy, int& calls) {
        Lanes y;
        for (int n = 0; n < 32; ++n)
            y = policy.process(Lanes(0.25f, -0.5f), [&calls](Lanes x) {
                ++calls;
                return x;
            });
        return y;
    };
    struct Case
    {
        const char* why;
        int factor;
        std::function<Lanes(int&)> run;
    };
    const Case cases[] = {
        {"rate 1", 1, [&](int& calls) { return count(Rate1{}, calls); }},
        {"rate 2", 2, [&](int& calls) { return count(Rate2{}, calls); }},
        {"rate 4: the inner stage twice per sample", 4, [&](int& calls) { return count(Rate4{}, calls); }},
        {"rate 8", 8, [&](int& calls) { return count(Rate8{}, calls); }},
    };
    for (const Case& c : cases)
    {
        int calls = 0;
        const Lanes y = c.run(calls);
        EXPECT_EQ(calls, 32 * c.factor) << c.why;
        EXPECT_NEAR(y[0], 0.25f, 1e-6f) << c.why << ": the taps sum to 1";
        EXPECT_NEAR(y[1], -0.5f, 1e-6f) << c.why;
    }
}

TEST(OversamplingPolicies, AResetPolicyAnswersAsAFreshOne)
{
    Rate8 used, fresh;
    const auto square = [](Lanes x) { return x * x; };
    // Changing inputs through a squaring shaper leave values in the stages, so a register that
    // reset missed would show in the exact comparison below.
    for (int n = 0; n < 17; ++n)
        used.process(Lanes(0.1f * static_cast<float>(n % 5), 0.3f), square);
    used.reset();
    for (int n = 0; n < 12; ++n)
    {
        const Lanes x(n == 0 ? 0.7f : 0.0f, -0.2f);
        const Lanes a = used.process(x, square);
        const Lanes b = fresh.process(x, square);
        EXPECT_EQ(a[0], b[0]) << n << ": zero history: previous input 0, registers 0";
        EXPECT_EQ(a[1], b[1]) << n;
    }
}
