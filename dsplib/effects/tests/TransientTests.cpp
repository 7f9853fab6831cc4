/*
 * Feeds synthetic signals to the transient shaper and checks its output together with the meter
 * values it publishes. Each test builds its own bench, sets parameters, prepares where settings
 * must already apply, runs, and then reads the meters by their keys. The tests cover the shaper at
 * rest, the limiter, block lengths that leave a remainder, and the attack control on a note whose
 * onset sits at a known sample.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/Transient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/kit/MeterHolds.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::Transient;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

// The detectors start from full level and fall for about half a second.
constexpr std::int64_t noteStart = 44100;

/** A second of silence, then a tone that starts at full level: a note with a hard attack. */
std::vector<float> note()
{
    // The tone begins at sample 44100, by which time the detectors have fallen and its start
    // counts as an attack. The whole signal is 66150 samples long.
    auto signal = silence(noteStart);
    const auto tone = sine(22050, 440.0, rate, 0.25f);
    signal.insert(signal.end(), tone.begin(), tone.end());
    return signal;
}

} // namespace

// No parameter is set, so this also pins the defaults. The vectors are compared without tolerance:
// even a rounding error in a gain of 1 would fail.
TEST(Transient, AttackAndSustainAtZeroWithOutputAtZeroPassTheInput)
{
    Q7EffectBench bench;
    bench.create<Transient>();
    const auto input = noise(44100, 0.9f, 31);
    EXPECT_EQ(bench.run(input).output.channel(0), input);
}

TEST(Transient, TheLimitHoldsBoostedSamplesAtFullScaleAndItsMeterReportsIt)
{
    const auto input = noise(22050, 0.5f, 32);
    for (const bool limit : {true, false})
    {
        Q7EffectBench bench;
        auto& shaper = bench.create<Transient>();
        shaper.setParameter(Transient::Output, 0.75f); // +10 dB
        shaper.setParameter(Transient::Limit, limit ? 1.0f : 0.0f);
        bench.prepare();
        const auto output = bench.run(input).output.channel(0);
        // +10 dB is a factor of 3.162, so input samples beyond about 0.316 would pass full scale
        // and must come out at exactly 1.
        const float gain = std::pow(10.0f, 0.5f);
        int clipped = 0;
        for (std::size_t i = 0; i < input.size(); ++i)
            if (limit && std::abs(input[i] * gain) > 1.0f)
            {
                EXPECT_EQ(std::abs(output[i]), 1.0f) << i;
                ++clipped;
            }
        if (limit)
        {
            // Shows that the loop above really met limited samples; with none, its check would
            // pass without testing anything.
            EXPECT_GT(clipped, 1000);
            EXPECT_LT(*bench.readValue<float>(kxFourCC("lmet")), -0.03f) << "about 4 dB held back";
        }
        else
        {
            EXPECT_GT(peak(output), 1.5f);
            EXPECT_EQ(*bench.readValue<float>(kxFourCC("lmet")), 0.0f);
        }
    }
}

TEST(Transient, ThePeakMetersHearEveryFrameOfABlockWhoseLengthIsNoMultipleOfFour)
{
    // The loudest frame of a seven-frame block in each place in turn; the shaper at rest passes it on.
    for (std::size_t loudest = 0; loudest < 7; ++loudest)
    {
        Q7EffectBench bench;
        bench.create<Transient>();
        bench.prepare();
        // The other frames are at 0.1, so a meter that skipped the loudest frame would read far
        // too low. The peak is negative because the meters must go by magnitude.
        std::vector<float> input(7, 0.1f);
        input[loudest] = -0.5f;
        Q7RunOptions options;
        // Makes the input one block of 4 + 3 frames, so places 4 to 6 fall after the last full
        // group of four.
        options.blockSize = 7;
        bench.run(input, options);
        const float reading = Fenn::Q7M::levelReading(0.5f);
        EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtl")), reading, 1e-6f) << "loudest frame " << loudest;
        EXPECT_NEAR(*bench.readValue<float>(kxFourCC("omtl")), reading, 1e-6f) << "loudest frame " << loudest;
    }
}

TEST(Transient, AttackShapesTheStartOfANoteAndLeavesTheSteadyToneAlone)
{
    struct Case
    {
        float attack;
        bool louder;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, true, "+100 % sharpens the start"},
        {0.0f, false, "-100 % softens it"},
    };
    const auto input = note();
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& shaper = bench.create<Transient>();
        shaper.setParameter(Transient::Attack, c.attack);
        bench.prepare();
        const auto output = bench.run(input).output.channel(0);
        // 441 samples are 10 ms, a little over four periods of 440 Hz, enough to contain the
        // tone's peaks.
        const float start = peak(slice(output, noteStart, 441));
        // The two bounds leave a gap around the unshaped peak of 0.25, so an attack control that
        // did nothing would fail both cases.
        EXPECT_EQ(start > 0.3f, c.louder) << c.why << ": " << start;
        EXPECT_EQ(start < 0.2f, !c.louder) << c.why << ": " << start;
        // Starts 0.4 s into the note and runs to its last sample, with a tolerance of 1 %.
        EXPECT_NEAR(peak(slice(output, noteStart + 17640, 4410)), 0.25f, 0.0025f)
            << c.why << ": the steady tone returns to gain 1";
    }
}
