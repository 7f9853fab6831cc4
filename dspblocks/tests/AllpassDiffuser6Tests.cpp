// The six-stage allpass diffuser of the synth chains' reverb and the pro delay.
#include "dspblocks/delay/AllpassDiffuser6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using Fenn::Q7M::AllpassDiffuser6;

namespace {

// A diffuser of length 2048 with the delays of a small reverb and every gain g.
void setUp(AllpassDiffuser6& d, float g)
{
    // The length comes first, because setDelay holds each delay inside the line it finds.
    d.setLength(2048);
    const float delays[6] = {142.0f, 107.0f, 379.0f, 277.0f, 908.0f, 672.0f};
    for (int k = 0; k < 6; ++k)
    {
        d.setDelay(k, delays[k]);
        d.setGain(k, g);
    }
}

} // namespace

TEST(AllpassDiffuser6, KeepsAnImpulsesEnergy)
{
    AllpassDiffuser6 d;
    setUp(d, 0.2f);
    // An allpass changes phase but not the strength of any frequency, so the squares of its
    // impulse response add up to the impulse's own 1. The 200000 samples give the recirculating
    // tail time to die away, and the sum is taken in double so that its tiny last squares still
    // count.
    double energy = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const float y = d.process(i == 0 ? 1.0f : 0.0f);
        energy += static_cast<double>(y) * y;
    }
    EXPECT_NEAR(energy, 1.0, 1e-4);
}

TEST(AllpassDiffuser6, DelaysAreWholeSamplesPlusOneHeldInsideTheLine)
{
    struct Case
    {
        float x;
        std::int32_t delay;
        const char* reason;
    };
    // With a length of 100, 9.7 is cut to 9 and becomes 10 samples, while 1e9 stops at 99.
    const Case cases[] = {
        {0.0f, 1, "zero is one sample"},  {9.7f, 10, "truncated, plus one"},       {-5.0f, 1, "negative is one sample"},
        {1e9f, 99, "at most length - 1"}, {std::nanf(""), 1, "NaN is one sample"},
    };
    AllpassDiffuser6 d;
    d.setLength(100);
    for (const Case& c : cases)
    {
        d.setDelay0(c.x);
        EXPECT_EQ(d.getDelay(0), c.delay) << c.reason;
    }
    d.setDelay5(90.0f);
    // 90 stands for 91 samples in the line of 100; shortening the line to 50 must pull it down to
    // 49 without another setDelay5.
    d.setLength(50);
    EXPECT_EQ(d.getDelay(5), 49) << "a shorter line holds the delays inside it";
}

TEST(AllpassDiffuser6, AnImpulseComesOutAfterTheStageDelaysAndTheThirdOutputIsKept)
{
    AllpassDiffuser6 d;
    d.setLength(64);
    for (int k = 0; k < 6; ++k)
    {
        d.setDelay(k, 1.0f); // 2 samples
        // With no feedback or feedforward the impulse leaves each stage once at full height, so
        // its position shows the summed delays: 3 x 2 = 6 and 6 x 2 = 12.
        d.setGain(k, 0.0f);  // plain delays
    }
    std::vector<float> out;
    std::vector<float> third;
    for (int i = 0; i < 16; ++i)
    {
        out.push_back(d.process(i == 0 ? 1.0f : 0.0f));
        third.push_back(d.thirdOutput());
    }
    EXPECT_FLOAT_EQ(out[12], 1.0f) << "six stages of two samples";
    EXPECT_FLOAT_EQ(third[6], 1.0f) << "three stages of two samples";

    d.clear();
    EXPECT_EQ(d.process(0.0f), 0.0f) << "cleared lines give silence";
}

TEST(AllpassDiffuser6, WithoutALineTheInputPasses)
{
    AllpassDiffuser6 d;
    EXPECT_EQ(d.process(0.5f), 0.5f);
}
