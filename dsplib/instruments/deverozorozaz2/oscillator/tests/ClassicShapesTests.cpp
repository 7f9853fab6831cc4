// The polysynth oscillator's classic shapes over their band-limited step buffer, clocked
// by a plain phase accumulator at a constant frequency.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/patch/testing/Q7InstrumentBench.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/BandLimitedStepBuffer.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ClassicShapes.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

/** The classic shape's main generator run from phase 0 at a constant frequency. */
std::vector<float> runShape(std::int32_t shape, float p1, float frequency, float rate, std::int32_t samples)
{
    // The selection carries the generator, its settings, its gain and its gate ratio. It is made
    // once, so shape and P1 stay fixed for the whole run.
    const ClassicShapes::Selection s = ClassicShapes::select(shape, p1);
    BandLimitedStepBuffer buffer;
    buffer.reset();
    // A selection whose gateRatio is not above 0 leaves the buffer with the value it has after
    // reset().
    if (s.gateRatio > 0.0f)
        buffer.gateRatio = s.gateRatio;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(samples));
    // Cycles per sample: 480 Hz at 48 kHz gives 0.01, a period of 100 samples.
    const float increment = frequency / rate;
    float phase = 0.0f;
    for (std::int32_t i = 0; i < samples; ++i)
    {
        // The generator sees the phase before it advances, so out[0] belongs to phase 0. It leaves
        // outputGain to the caller; without this factor the gated saws would come out at half
        // their level.
        out.push_back(s.main(buffer, s.settings.data(), phase, increment) * s.outputGain);
        phase += increment;
        // Subtracting 1 instead of setting 0 keeps the overshoot, so 0.995 + 0.01 goes on from
        // 0.005 and the pitch does not drift. One subtraction is enough while the increment is
        // below 1.
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    return out;
}

// Largest absolute value from index from on, which lets a test skip the start-up. It is 0 when
// from is at or past the end.
float peak(const std::vector<float>& v, std::size_t from)
{
    float m = 0.0f;
    for (std::size_t i = from; i < v.size(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

} // namespace

// The level must come out near 0.9751 for every fraction, including -0.5 and 3, which lie outside
// 0..1.
TEST(BandLimitedStepBuffer, AStepAtAnyFractionMovesTheLevelByThePhaseSumAndStaysInTheTable)
{
    // Fraction 1 (and a jump of more than one increment, clamped to it) reads the last
    // position of every tap: the read must stay inside the 1,025 entries.
    for (float fraction : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 3.0f, -0.5f})
    {
        // A fresh buffer for each fraction, since the level accumulates and a second step would
        // add to the first.
        BandLimitedStepBuffer b;
        b.reset();
        b.insertStep(fraction, 1.0f);
        EXPECT_GT(b.level, 0.97509f) << fraction;
        EXPECT_LT(b.level, 0.97512f) << fraction;
        float out = 0.0f;
        // Sixteen takes run the whole transition out of the ring; the last value taken is the
        // settled one.
        for (int i = 0; i < 16; ++i)
            out = b.take();
        EXPECT_FLOAT_EQ(out, b.level) << "the ring hands out exactly what the level counts";
    }
}

TEST(ClassicShapes, ASawSettlesToMinusOneToOneDelayedByEightSamples)
{
    // 480 Hz at 48 kHz: exactly 100 samples a period, so the naive saw is known per sample.
    const auto out = runShape(ClassicShapes::Saw, 1.0f, 480.0f, 48000.0f, 1000);
    // The first 200 samples, two periods, are left out. The tolerance of 0.08 leaves room for
    // ripple around the band-limited steps.
    EXPECT_NEAR(peak(out, 200), 1.0f, 0.08f);
    float lowest = 1.0f, highest = -1.0f;
    for (std::size_t i = 200; i < out.size(); ++i)
    {
        lowest = std::min(lowest, out[i]);
        highest = std::max(highest, out[i]);
    }
    // peak() drops the sign, so both ends are checked here; a wave that swings to one side only
    // would pass the test above.
    EXPECT_LT(lowest, -0.9f);
    EXPECT_GT(highest, 0.9f);
    // Mid-ramp, far from the steps, the wave is the naive saw 8 samples late.
    for (std::size_t i = 530; i < 570; ++i)
    {
        // At i = 530 this gives (522 % 100) = 22 and so -0.56, at i = 569 it gives 61 and so 0.22.
        // The window therefore keeps over 20 samples away from the step at the wrap.
        const float naive = 2.0f * static_cast<float>((i - 8) % 100) / 100.0f - 1.0f;
        EXPECT_NEAR(out[i], naive, 0.03f) << i;
    }
}

TEST(ClassicShapes, SquareAndThreeLevelSquareAgreeAtFullWidthAndThreeLevelFallsSilentAtZero)
{
    // The reference goes through select(), so the comparison below also covers the settings and
    // the gain chosen for P1 = 1.
    const auto square = runShape(ClassicShapes::Square, 1.0f, 440.0f, 44100.0f, 2000);
    BandLimitedStepBuffer plainBuffer, threeBuffer;
    plainBuffer.reset();
    threeBuffer.reset();
    // Hand-made settings for full width: only the first one, 0.5, is set.
    const float settings[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    float phase = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const float a = ClassicShapes::square(plainBuffer, settings, phase, 440.0f / 44100.0f);
        // Each generator needs its own buffer: both insert steps and take samples, and sharing one
        // would mix the two waves.
        const float b = ClassicShapes::threeLevelSquare(threeBuffer, settings, phase, 440.0f / 44100.0f);
        ASSERT_FLOAT_EQ(a, b) << i;
        // The phase here is accumulated with the same float operations as in runShape(), so both
        // runs place their steps at the same fractions.
        ASSERT_FLOAT_EQ(a, square[static_cast<std::size_t>(i)]) << i;
        phase += 440.0f / 44100.0f;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    EXPECT_GT(peak(square, 100), 0.9f);

    // Below P1 = 1 the selection switches to the three-level generator, which at 0 has no width
    // left.
    const auto silent = runShape(ClassicShapes::Square, 0.0f, 440.0f, 44100.0f, 4000);
    // Only the instants of the steps move it; the steps cancel, so it sits at 0.
    EXPECT_LT(peak(silent, 200), 0.05f);
}

TEST(ClassicShapes, APulseOfWidthAtMostOneThousandthMakesNoSteps)
{
    // The comparison with 0 is exact and starts at sample 0: one inserted step, however small,
    // would fail it.
    for (float width : {0.0f, 0.0005f, 0.001f})
        EXPECT_EQ(peak(runShape(ClassicShapes::Pulse, width, 440.0f, 44100.0f, 2000), 0), 0.0f) << width;
    // The counter-check at width 0.3 shows that the silence above comes from the width and not
    // from a pulse that makes no sound at all.
    EXPECT_GT(peak(runShape(ClassicShapes::Pulse, 0.3f, 440.0f, 44100.0f, 2000), 100), 0.9f);
}

TEST(ClassicShapes, EveryClassicShapeAtFourHundredFortyHertzSoundsAtFourHundredFortyHertz)
{
    // 8820 samples at this rate are 0.2 s, which holds exactly 88 periods of 440 Hz.
    constexpr float rate = 44100.0f;
    struct Case
    {
        std::int32_t shape;
        float p1;
        const char* why;
    };
    // P1 = 1 picks the plain generator of the saw, square, triangle and sine, a lower P1 the bent
    // or three-level one, so both paths are covered.
    const Case cases[] = {
        {ClassicShapes::Saw, 1.0f, "plain saw"},
        {ClassicShapes::Saw, 0.6f, "bent saw"},
        {ClassicShapes::Square, 1.0f, "plain square"},
        {ClassicShapes::Square, 0.5f, "three-level square"},
        {ClassicShapes::Pulse, 0.3f, "pulse"},
        {ClassicShapes::SawPlusPulse1, 0.5f, "saw plus pulse"},
        {ClassicShapes::SawTimesPulse2, 0.5f, "saw gated at twice the rate"},
        {ClassicShapes::SawTimesPulse3, 0.3f, "saw gated at three times the rate"},
        {ClassicShapes::SawTimesPulse4, 0.3f, "saw gated at four times the rate"},
        {ClassicShapes::Triangle, 1.0f, "plain triangle"},
        {ClassicShapes::Triangle, 0.7f, "bent triangle"},
        {ClassicShapes::Sine, 1.0f, "plain sine"},
        {ClassicShapes::Sine, 0.5f, "bent sine"},
    };
    for (const Case& c : cases)
    {
        const auto out = runShape(c.shape, c.p1, 440.0f, rate, 8820);
        // Rules out near silence first, where the strongest tone would say little.
        EXPECT_GT(peak(out, 100), 0.1f) << c.why;
        // For the gated saws this means the gate, though it runs two to four times as fast, must
        // not outweigh the saw's own pitch.
        EXPECT_EQ(TestSupport::Q7InstrumentBench::strongestTone(out, 440.0, rate), 440.0) << c.why;
    }
}

TEST(ClassicShapes, SelectionFollowsTheShapeAndTheFirstParameter)
{
    struct Case
    {
        std::int32_t shape;
        float p1;
        // A function pointer that is null for a model such as shape 12. runShape() calls it
        // unchecked, so it may only be given classic shapes.
        ClassicShapes::Generator main;
        float outputGain;
        float subThreshold;
        const char* why;
    };
    const Case cases[] = {
        {ClassicShapes::Saw, 1.0f, &ClassicShapes::saw, 1.0f, 0.5f, "P1 = 1 keeps the saw straight"},
        {ClassicShapes::Saw, 0.99f, &ClassicShapes::bentSaw, 1.0f, 0.5f, "below 1 it bends"},
        {ClassicShapes::Square, 0.4f, &ClassicShapes::threeLevelSquare, 1.0f, 0.25f,
         "the square clocks the sub at a quarter"},
        {ClassicShapes::SawTimesPulse3, 0.4f, &ClassicShapes::sawTimesPulse, 2.0f, 0.5f, "the gated saw is doubled"},
        {ClassicShapes::Sine, 1.0f, &ClassicShapes::sine, 1.0f, 0.5f, "H = 1 reads the plain sine"},
        {ClassicShapes::Sine, 0.9f, &ClassicShapes::bentSine, 1.0f, 0.5f, "a little bend uses the curve"},
        {12, 0.5f, nullptr, 2.0f, 0.5f, "models have no classic generator and are doubled"},
    };
    for (const Case& c : cases)
    {
        const auto s = ClassicShapes::select(c.shape, c.p1);
        EXPECT_EQ(s.main, c.main) << c.why;
        EXPECT_EQ(s.outputGain, c.outputGain) << c.why;
        EXPECT_EQ(s.subThreshold, c.subThreshold) << c.why;
    }
    // Four gate cycles to one period of the saw.
    EXPECT_EQ(ClassicShapes::select(ClassicShapes::SawTimesPulse4, 0.5f).gateRatio, 4.0f);
}

TEST(ClassicShapes, TheGatedSawClosesItsGateAtEveryGateCycleRestartAlsoOnTheSawsWrap)
{
    // Saw*Pulse 2 at P1 = 0.5: the gate is shut for the first half of each gate cycle,
    // so the naive wave is 0 on [0, 0.25) and [0.5, 0.75) of the saw's period.
    constexpr float rate = 48000.0f;
    const auto out = runShape(ClassicShapes::SawTimesPulse2, 0.5f, 480.0f, rate, 1000);
    // Starts at period 3 to leave the start-up behind. The highest index read is 8 * 100 + 95 =
    // 895, inside the 1000 samples.
    for (std::size_t period = 3; period < 9; ++period)
    {
        // Mid-way into each shut stretch (8 samples late), far from the steps.
        EXPECT_NEAR(out[period * 100 + 12 + 8], 0.0f, 0.03f) << period;
        // Offset 12 above follows the saw's wrap, where saw and gate restart together; offset 62
        // follows the gate's own restart in mid-period.
        EXPECT_NEAR(out[period * 100 + 62 + 8], 0.0f, 0.03f) << period;
        // Open: twice the saw (the shape's output gain is 2).
        EXPECT_NEAR(out[period * 100 + 37 + 8], 2.0f * (2.0f * 0.37f - 1.0f), 0.06f) << period;
        // At phase 0.37 the saw is -0.26 and doubled -0.52; at 0.87 it is 0.74 and doubled 1.48.
        EXPECT_NEAR(out[period * 100 + 87 + 8], 2.0f * (2.0f * 0.87f - 1.0f), 0.06f) << period;
    }
}

TEST(ClassicShapes, GeneratorsAllocateNothing)
{
    BandLimitedStepBuffer buffer;
    buffer.reset();
    TestSupport::AllocationCounter counter;
    // Ends at Sine because the ids are used to call main, which is null for models. The counter is
    // already running, so select() is covered as well.
    for (std::int32_t shape = 0; shape <= ClassicShapes::Sine; ++shape)
    {
        const auto s = ClassicShapes::select(shape, 0.4f);
        float phase = 0.0f;
        for (int i = 0; i < 500; ++i)
        {
            s.main(buffer, s.settings.data(), phase, 0.013f);
            phase += 0.013f;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
