/*
 * Sends sines and noise through a frame-based pitch shifter on a test bench and measures the
 * output and the shifter's own ratio and bin readings. Parameters go in as normalised values.
 * Tests that need the new ratio at once call prepare before running audio, while the glide test
 * leaves prepare out to watch the ratio move. Levels are taken from a late slice of the output,
 * which keeps the start-up of the overlapping frames out of them.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/pitch/PitchShift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::PitchShift;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;
constexpr double binWidth = rate / PitchShift::frameLength;

/** The normalised Shift value of a number of semitones (-12..+12). */
float semitones(float s)
{
    // Zero semitones gives 0.5 and twelve gives 1; a fifth up is 19 / 24, about 0.79.
    return (s + 12.0f) / 24.0f;
}

} // namespace

TEST(PitchShift, AtRatioOneASteadyPartialKeepsItsBinAndItsFrequency)
{
    // On a bin and between two: the measured frequency is the partial's, in bins.
    for (const double bins : {40.0, 40.3, 123.5})
    {
        Q7EffectBench bench;
        auto& shift = bench.create<PitchShift>();
        const double frequency = bins * binWidth;
        const auto output = bench.run(sine(88200, frequency, rate, 0.5f)).output.channel(0);
        // Rounds to the nearest bin: 40.3 gives 40 and 123.5 gives 124, so bin - 1 is the lower
        // neighbour.
        const int bin = static_cast<int>(bins + 0.5);
        EXPECT_NEAR(shift.binFrequency(bin), bins, 0.01) << bins;
        EXPECT_NEAR(shift.binFrequency(bin - 1), bins, 0.05) << "its neighbours see the same partial";
        EXPECT_FLOAT_EQ(shift.smoothedRatio(), 1.0f);

        const auto late = slice(output, 44100, 44100);
        const float kept = toneAmplitude(late, frequency, rate);
        EXPECT_GT(kept, 0.2f) << bins;
        for (const double away : {frequency * 0.94, frequency * 1.06})
            EXPECT_LT(toneAmplitude(late, away, rate), 0.05f * kept) << bins << ": nothing moved off the partial";
    }
}

TEST(PitchShift, AParameterMoveGlidesATenthOfTheRemainingRatioPerFrame)
{
    Q7EffectBench bench;
    auto& shift = bench.create<PitchShift>();
    bench.run(noise(4096, 0.3f, 1));
    // No prepare follows, so the ratio has to glide: 1, 1.1, 1.19 and about 1.88 after the
    // twentieth frame. The 4096 samples before it are eight whole hops, so each 512-sample run
    // below completes exactly one frame.
    bench.setParameter("Shift", semitones(12.0f));
    EXPECT_FLOAT_EQ(shift.targetRatio(), 2.0f);
    float ratio = shift.smoothedRatio();
    EXPECT_FLOAT_EQ(ratio, 1.0f) << "the move waits for the next frame";
    for (int frame = 0; frame < 20; ++frame)
    {
        // A frame completes every 512 samples (2048 points, overlap 4).
        bench.run(noise(512, 0.3f, static_cast<std::uint32_t>(frame + 2)));
        const float expected = ratio + (2.0f - ratio) * 0.1f;
        ASSERT_NEAR(shift.smoothedRatio(), expected, 1e-5f) << "frame " << frame;
        ratio = shift.smoothedRatio();
    }
}

TEST(PitchShift, AFreshlyConfiguredShifterStartsAtItsRatioWithoutSweeping)
{
    Q7EffectBench bench;
    auto& shift = bench.create<PitchShift>();
    // Zero means twelve semitones down, hence the ratio of 0.5; no audio runs between prepare and
    // the readings.
    bench.setParameter("Shift", 0.0f);
    bench.prepare();
    EXPECT_FLOAT_EQ(shift.smoothedRatio(), 0.5f);
    EXPECT_FLOAT_EQ(shift.targetRatio(), 0.5f);
}

TEST(PitchShift, ShiftsASineByTheRatio)
{
    struct Case
    {
        float shift;
        double from;
        const char* reason;
    };
    const Case cases[] = {
        {12.0f, 300.0, "an octave up doubles the frequency"},
        {-12.0f, 1200.0, "an octave down halves it"},
        {7.0f, 440.0, "a fifth up"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        bench.create<PitchShift>();
        bench.setParameter("Shift", semitones(c.shift));
        bench.prepare();
        const auto output = bench.run(sine(88200, c.from, rate, 0.5f)).output.channel(0);
        const auto late = slice(output, 44100, 44100);
        // For the fifth, 440 Hz becomes about 659.3 Hz; both octave cases land on 600 Hz.
        const double to = c.from * std::exp2(c.shift / 12.0);
        const float shifted = toneAmplitude(late, to, rate);
        EXPECT_GT(shifted, 0.1f) << c.reason;
        EXPECT_LT(toneAmplitude(late, c.from, rate), 0.1f * shifted) << c.reason;
    }
}

TEST(PitchShift, BothOutputsCarryTheShiftedFirstInput)
{
    Q7EffectBench bench;
    bench.create<PitchShift>();
    // The second input is silent, so outputs that each followed their own input would differ here.
    const auto result = bench.run(TestSupport::Q7AudioBuffer::fromChannels({sine(8192, 500.0, rate), silence(8192)}));
    EXPECT_EQ(maxAbsDifference(result.output.channel(0), result.output.channel(1)), 0.0f);
    EXPECT_GT(rms(slice(result.output.channel(0), 4096, 4096)), 0.1f);
}
