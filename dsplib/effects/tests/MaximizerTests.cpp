/*
 * Runs the maximiser on the bench with squares, sines and silence and checks its peak level, its
 * reported latency, its limiter mode and its soft knee. Requests go in as four-character keys
 * through writeData, and answers come back through readValue, displayText and the return value. A
 * request is accepted at once, but the parameter values it brings show up only after the next
 * processed block, so several tests run 64 silent samples before reading them. Tests that measure
 * sound call prepare after setting parameters or switching mode, then examine channel 0.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/Maximizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::Maximizer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

// Each period starts high for period / 2 samples, rounded down, and is low for the rest. A period
// of 7 gives 3 high and 4 low samples, so odd periods carry a small offset.
std::vector<float> square(std::int64_t frames, float amplitude, std::int64_t period)
{
    std::vector<float> signal(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i)
        signal[static_cast<std::size_t>(i)] = (i % period) < period / 2 ? amplitude : -amplitude;
    return signal;
}

// The reference to an array of five accepts only a four-character literal with its terminator;
// other lengths do not compile. The request carries no payload, and the result is the effect's own
// answer.
bool request(Q7EffectBench& bench, const char (&key)[5])
{
    return bench.writeData(kxFourCC(key), nullptr, 0);
}

} // namespace

TEST(Maximizer, AFullScaleSquareAtZeroDecibelsPeaksAt099AndNeverAbove)
{
    // The periods run from long plateaus down to a sign change every three or four samples, so the
    // ceiling is tested against slow and fast level changes alike.
    for (const std::int64_t period : {441, 50, 7})
    {
        Q7EffectBench bench;
        auto& maximizer = bench.create<Maximizer>();
        maximizer.setParameter(Maximizer::Threshold, 1.0f);
        maximizer.setParameter(Maximizer::Ceiling, 1.0f);
        maximizer.setParameter(Maximizer::LookAhead, 0.5f); // 5 ms, the long mode
        bench.prepare();
        const auto output = bench.run(square(44100, 1.0f, period)).output.channel(0);
        // The factor allows one part in a million for float rounding. The lower bound that follows
        // keeps an output that is merely too quiet from passing.
        EXPECT_LE(peak(output), 0.99f * (1.0f + 1e-6f)) << "period " << period;
        EXPECT_GT(peak(output), 0.989f) << "period " << period;
    }
}

TEST(Maximizer, TheLookAheadPresetComesOnceAndTheLatencyQuestionBringsIt)
{
    Q7EffectBench bench;
    auto& maximizer = bench.create<Maximizer>();
    // Asked before any preset: the answer is the preset's latency, 2.45 ms.
    EXPECT_EQ(*bench.readValue<std::int32_t>(kxFourCC("ltcy")), 104);
    bench.run(silence(64));
    EXPECT_EQ(maximizer.getParameter(Maximizer::LookAhead), 0.35f) << "applied by the next block";

    maximizer.setParameter(Maximizer::LookAhead, 0.6f);
    // LookAhead is moved away from the preset's 0.35 first, so a preset applied a second time
    // would show as a change back from 0.6.
    EXPECT_FALSE(request(bench, "LAH5")) << "the preset was already taken";
    bench.run(silence(64));
    EXPECT_EQ(maximizer.getParameter(Maximizer::LookAhead), 0.6f) << "a second request changes nothing";
    // 20 ms x 0.6^2 = 317 samples, in eight whole segments of 39.
    EXPECT_EQ(*bench.readValue<std::int32_t>(kxFourCC("ltcy")), 312) << "the latency follows LookAhead";
}

TEST(Maximizer, LimiterModeSwapsTheLevelsOnceAndAGainAnswersFalse)
{
    Q7EffectBench bench;
    auto& maximizer = bench.create<Maximizer>();
    EXPECT_EQ(bench.displayText("Threshold", 0.25f), "-30.0 dB");
    // An ASSERT, because everything after it presumes the mode has changed.
    ASSERT_TRUE(request(bench, "limt"));
    EXPECT_TRUE(maximizer.isLimiterMode()) << "the mode flips at once";
    EXPECT_EQ(bench.displayText("Threshold", 0.25f), "0.0 dB") << "an input gain of -12..36 dB";
    EXPECT_EQ(bench.displayText("Ceiling", 1.0f), "0.0 dB");
    EXPECT_TRUE(maximizer.hasDynamicDescriptor(Maximizer::Threshold));
    EXPECT_FALSE(request(bench, "limt")) << "already in limiter mode";
    EXPECT_FALSE(request(bench, "what"));

    // The display texts above already follow the new mode, but the stored parameter values are
    // replaced only when a block is processed.
    bench.run(silence(64));
    EXPECT_EQ(maximizer.getParameter(Maximizer::Threshold), 0.25f) << "0 dB of input gain";
    EXPECT_EQ(maximizer.getParameter(Maximizer::Ceiling), 1.0f) << "a 0 dB ceiling";
    // Limiter mode halves the sum it limits: a -6 dB sine passes at its own level, under
    // a ceiling of -0.1 dB.
    bench.prepare();
    const auto output = bench.run(sine(22050, 1000.0, rate, 0.5f)).output.channel(0);
    // The expected peak is 0.5 x 10^(-0.005), about 0.494. Only the second half of the run is
    // measured, after the start has settled.
    EXPECT_NEAR(peak(slice(output, 11025, 11025)), 0.5f * std::pow(10.0f, -0.1f / 20.0f), 1e-4f);
}

TEST(Maximizer, ALookAheadChangeGlidesInWithoutAJump)
{
    Q7EffectBench bench;
    auto& maximizer = bench.create<Maximizer>();
    maximizer.setParameter(Maximizer::Threshold, 1.0f);
    maximizer.setParameter(Maximizer::LookAhead, 0.2f);
    bench.prepare();
    const auto tone = sine(11025, 200.0, rate, 0.1f);
    bench.run(tone);
    // No prepare follows, so the change has to happen while audio runs. At 44.1 kHz the 11025
    // samples hold exactly 50 cycles of 200 Hz, so the second tone continues the first without a
    // step of its own.
    maximizer.setParameter(Maximizer::LookAhead, 0.9f);
    const auto output = bench.run(sine(11025, 200.0, rate, 0.1f)).output.channel(0);
    // The steepest step of a 200 Hz tone of this level after the gain, with room for
    // the cross-fade's own small slope.
    const float steepest = 2.0f * 0.1f * 0.99f * 2.0f * 3.1416f * 200.0f / rate;
    float largest = 0.0f;
    for (std::size_t i = 1; i < output.size(); ++i)
        largest = std::max(largest, std::abs(output[i] - output[i - 1]));
    // At 44.1 kHz the steepest step is about 0.0056, which makes the limit about 0.0085. A click
    // from jumping between two delays would have to stay below that.
    EXPECT_LT(largest, 1.5f * steepest);
}

TEST(Maximizer, TheSoftKneeReducesEvenQuietPeaks)
{
    Q7EffectBench bench;
    auto& maximizer = bench.create<Maximizer>();
    maximizer.setParameter(Maximizer::Threshold, 1.0f);
    maximizer.setParameter(Maximizer::Ceiling, 1.0f);
    maximizer.setParameter(Maximizer::LookAhead, 0.5f);
    maximizer.setParameter(Maximizer::Knee, 1.0f);
    bench.prepare();
    // Written as the doubled sum: a 0.25 square becomes 0.5, and 1 / (1 + 0.5) applies.
    const auto output = bench.run(square(44100, 0.25f, 100)).output.channel(0);
    // The expected value is 0.33. The doubled square times 0.99 alone would give 0.495, so the
    // tolerance clearly separates a working knee from none.
    EXPECT_NEAR(peak(slice(output, 22050, 22050)), 0.5f / 1.5f * 0.99f, 1e-3f);
}
