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

// The voice renders its envelopes a block at a time (render: each segment's run in one loop,
// the stage asked once per run); next is the frame form. For both models and every mode,
// through delay, attack, decay, sustain, a loop, the release and the end, and with the gate
// released or the voice killed mid-block, render in blocks of any size gives what next
// gives frame by frame, to the bit.
TEST(OBSynthEnvelopeTest, RenderInBlocksGivesWhatNextGivesFrameByFrame)
{
    struct Event
    {
        std::int64_t at;
        enum
        {
            Release,
            Kill,
            SustainLevel
        } what;
    };
    const Event events[] = {{1500, Event::SustainLevel}, {2600, Event::Release}, {2700, Event::Kill}};
    const std::int64_t length = 3000;
    for (const std::int32_t model : {OBSynthEnvelope::OB8, OBSynthEnvelope::OBX})
        for (const std::int32_t mode : {OBSynthEnvelope::Hold, OBSynthEnvelope::Loop, OBSynthEnvelope::OneShot})
        {
            SCOPED_TRACE(testing::Message() << "model " << model << ", mode " << mode);
            const auto make = [&] {
                OBSynthEnvelope e;
                e.setModel(model);
                e.setMode(mode);
                e.setLengths(37, 211, 300, 173);
                e.setSustainLevel(0.6f);
                e.trigger();
                return e;
            };
            // What happens at a frame, before it is computed.
            const auto apply = [&](OBSynthEnvelope& e, std::int64_t frame) {
                for (const Event& event : events)
                    if (event.at == frame)
                    {
                        if (event.what == Event::Release)
                            e.release();
                        else if (event.what == Event::Kill)
                            e.kill(120);
                        else
                            e.setSustainLevel(0.3f);
                    }
            };
            OBSynthEnvelope frameForm = make();
            std::vector<float> expected(static_cast<std::size_t>(length));
            for (std::int64_t i = 0; i < length; ++i)
            {
                apply(frameForm, i);
                expected[static_cast<std::size_t>(i)] = frameForm.next();
            }
            EXPECT_TRUE(frameForm.isDone()) << "the kill ends it";

            for (const std::int64_t block : {1, 3, 50, 64, 700})
            {
                SCOPED_TRACE(block);
                OBSynthEnvelope blockForm = make();
                std::vector<float> out(static_cast<std::size_t>(length));
                for (std::int64_t start = 0; start < length;)
                {
                    apply(blockForm, start);
                    // A block ends where the next event falls, as a voice cuts its blocks at events.
                    std::int64_t end = std::min(start + block, length);
                    for (const Event& event : events)
                        if (event.at > start && event.at < end)
                            end = event.at;
                    blockForm.render(out.data() + start, end - start);
                    start = end;
                }
                for (std::size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], expected[i]) << "at " << i;
                EXPECT_EQ(blockForm.getValue(), frameForm.getValue());
                EXPECT_EQ(blockForm.getStage(), frameForm.getStage());
            }
        }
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
    for (const Case& c : cases)
    {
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
