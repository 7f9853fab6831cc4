// The OBSynth voice's parts on their own: the envelope models and modes, and the
// oscillator's three shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsplib/instruments/obsynth/OBSynthEnvelope.h"
#include "dsplib/instruments/obsynth/OBSynthOscillator.h"

using namespace Fenn::Q7M;

namespace {

std::vector<float> run(OBSynthEnvelope& e, std::int64_t n)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    e.render(out.data(), n);
    return out;
}

} // namespace

TEST(OBSynthEnvelopeTest, AnObxAttackOvershootsAtThreeQuartersAndEndsAtOne)
{
    OBSynthEnvelope e;
    e.setModel(OBSynthEnvelope::OBX);
    e.setLengths(0, 400, 1000, 100);
    e.setSustainLevel(1.0f);
    e.trigger();
    const auto v = run(e, 400);
    EXPECT_FLOAT_EQ(v[299], 1.125f) << "three quarters of the attack";
    EXPECT_NEAR(v[399], 1.0f, 1e-6f) << "the attack's end";
    EXPECT_FLOAT_EQ(*std::max_element(v.begin(), v.end()), 1.125f);

    OBSynthEnvelope plain;
    plain.setLengths(0, 400, 1000, 100);
    plain.trigger();
    const auto p = run(plain, 400);
    EXPECT_LE(*std::max_element(p.begin(), p.end()), 1.0f) << "OB8 never overshoots";
}

TEST(OBSynthEnvelopeTest, ANewLengthKeepsTheRunningSegmentWhereItIs)
{
    OBSynthEnvelope e;
    e.setLengths(0, 400, 1000, 100);
    e.trigger();
    const auto before = run(e, 100);
    e.setLengths(0, 800, 1000, 100);
    const auto after = run(e, 1);
    EXPECT_NEAR(after[0], before[99], 0.01f) << "no jump";
    EXPECT_GT(after[0], before[99]);
    run(e, 698);
    EXPECT_EQ(e.getStage(), OBSynthEnvelope::Attack) << "the 300 samples left become 700";
    run(e, 1);
    EXPECT_EQ(e.getStage(), OBSynthEnvelope::Decay);
}

TEST(OBSynthEnvelopeTest, ModesHoldLoopOrRunOnce)
{
    // Delay 0, attack 10, decay 10, sustain 0.5, release 10.
    auto make = [](std::int32_t mode) {
        OBSynthEnvelope e;
        e.setMode(mode);
        e.setLengths(0, 10, 10, 10);
        e.setSustainLevel(0.5f);
        e.trigger();
        return e;
    };
    OBSynthEnvelope hold = make(OBSynthEnvelope::Hold);
    run(hold, 1000);
    EXPECT_EQ(hold.getStage(), OBSynthEnvelope::Sustain);
    EXPECT_FLOAT_EQ(hold.getValue(), 0.5f);
    hold.release();
    run(hold, 10);
    EXPECT_TRUE(hold.isDone());

    OBSynthEnvelope loop = make(OBSynthEnvelope::Loop);
    run(loop, 1000);
    EXPECT_FALSE(loop.isDone()) << "a looping envelope cycles while the key is held";
    loop.release();
    run(loop, 40);
    EXPECT_TRUE(loop.isDone()) << "and ends after the release";

    OBSynthEnvelope once = make(OBSynthEnvelope::OneShot);
    once.release();
    EXPECT_FALSE(once.isDone());
    EXPECT_EQ(once.getStage(), OBSynthEnvelope::Attack) << "a one-shot envelope ignores the key's release";
    run(once, 30);
    EXPECT_TRUE(once.isDone()) << "it runs attack, decay and release once";

    OBSynthEnvelope killed = make(OBSynthEnvelope::OneShot);
    run(killed, 5);
    killed.kill(20);
    run(killed, 20);
    EXPECT_TRUE(killed.isDone()) << "a stolen one-shot still ends within its kill time";
}

TEST(OBSynthOscillatorTest, ShapesGiveTriangleSawAndPulseAtFourFifths)
{
    struct Case
    {
        float shape;
        float peak;
        bool square; ///< every sample at the peak away from the edges
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 1.0f, false, "triangle"},
        {0.5f, 1.0f, false, "saw"},
        {1.0f, 0.8f, true, "pulse at 0.8"},
    };
    const float inc = 1.0f / 1000.0f;
    for (const Case& c : cases) {
        OBSynthOscillator o;
        std::vector<float> v;
        // Settle the triangle's integrator, then take one period.
        for (int i = 0; i < 20000; ++i)
            o.next(0.0f, inc, 0.5f, c.shape);
        for (int i = 0; i < 1000; ++i)
            v.push_back(o.next(0.0f, inc, 0.5f, c.shape));
        const float top = *std::max_element(v.begin(), v.end());
        const float bottom = *std::min_element(v.begin(), v.end());
        EXPECT_NEAR(top, c.peak, 0.03f) << c.why;
        EXPECT_NEAR(bottom, -c.peak, 0.03f) << c.why;
        std::size_t atPeak = 0;
        for (float x : v)
            atPeak += std::fabs(std::fabs(x) - c.peak) < 0.01f ? 1 : 0;
        if (c.square)
            EXPECT_GT(atPeak, 990u) << c.why;
        else
            EXPECT_LT(atPeak, 60u) << c.why << " moves between its peaks";
    }
    // The saw falls through the period; the triangle rises and falls.
    OBSynthOscillator saw;
    EXPECT_GT(saw.next(0.0f, inc, 0.5f, 0.5f), saw.next(0.0f, inc, 0.5f, 0.5f) + 0.001f);
}
