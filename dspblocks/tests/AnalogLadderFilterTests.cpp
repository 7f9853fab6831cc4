/*
 * Runs the ladder filter one sample at a time and checks both the sound that comes out and the
 * values left in its public fields. Setting one up follows a fixed sequence: sample time and
 * controls first, then the requested response and character, then two update calls that turn the
 * requests into working gains. One helper performs that sequence, and another pushes a signal
 * through the saturated form; it takes the filter by reference, so state carries on from one run
 * to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dspblocks/filters/AnalogLadderFilter.h"
#include "dspblocks/filters/LadderResponses.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::noise;
using TestSupport::Q7Signals::rms;
using TestSupport::Q7Signals::sine;
using TestSupport::Q7Signals::toneAmplitude;

namespace {

enum Response
{
    LP4 = 0,
    HP4 = 8,
    HP1_AP3 = 22,
    PastTheTable = 23
};

using TestSupport::rate;

// An owner's set-up: a cutoff in Hz, resonance, drive, character and response, applied.
AnalogLadderFilter configured(float hz, float resonance, float drive, AnalogLadderFilter::Saturation character,
                              int response = LP4)
{
    AnalogLadderFilter f;
    f.setSampleTime(1.0f / rate);
    // The cutoff control is the cube of hz / rate, so a control of 0.001 stands for 0.1 of the
    // sample rate.
    const float x = hz / rate;
    f.setCutoff(x * x * x);
    f.setResonance(resonance);
    f.setDrive(drive);
    // These two are plain fields that take effect through updateTypeCoefficients; in the same way
    // a new drive reaches the biases through updateSaturationGains.
    f.requestedSaturation = character;
    f.requestedResponse = response;
    f.updateTypeCoefficients();
    f.updateSaturationGains();
    return f;
}

std::vector<float> runSaturated(AnalogLadderFilter& f, const std::vector<float>& input)
{
    std::vector<float> out;
    out.reserve(input.size());
    for (float x : input)
        out.push_back(f.processSaturated(x));
    return out;
}

} // namespace

TEST(AnalogLadderFilter, IsSilentAfterInitUntilItsGainsAreSet)
{
    AnalogLadderFilter f;
    f.setSampleTime(1.0f / rate);
    f.setCutoff(0.001f);
    const auto before = runSaturated(f, noise(2048));
    EXPECT_EQ(TestSupport::Q7Signals::peak(before), 0.0f) << "every gain is 0 after init";

    f.updateTypeCoefficients();
    f.updateSaturationGains();
    EXPECT_GT(rms(runSaturated(f, noise(4096))), 0.01f);
}

TEST(AnalogLadderFilter, EachResponseOfTheSharedTablePassesWhatItsNameSays)
{
    struct Case
    {
        int response;
        double frequency;
        bool passes;
        const char* reason;
    };
    const Case cases[] = {
        {LP4, 100.0, true, "a low-pass keeps the bass"},
        {LP4, 10000.0, false, "and loses the treble"},
        {HP4, 100.0, false, "a high-pass loses the bass"},
        {HP4, 10000.0, true, "and keeps the treble"},
        {PastTheTable, 1000.0, false, "a response past the table is silent"},
    };
    for (const Case& c : cases)
    {
        auto f = configured(1000.0f, 0.0f, 0.0f, AnalogLadderFilter::Overdrive, c.response);
        // Only the second half of the 8820 samples is measured, which keeps the start-up transient
        // out of the level. Against an input amplitude of 0.1, passing means more than a fifth is
        // left, blocking means less than a tenth, and silence means less than a ten-thousandth.
        const auto out = runSaturated(f, sine(8820, c.frequency, rate, 0.1f));
        const float level = toneAmplitude(TestSupport::Q7Signals::slice(out, 4410, 4410), c.frequency, rate);
        if (c.passes)
            EXPECT_GT(level, 0.02f) << c.reason;
        else
            EXPECT_LT(level, c.response == PastTheTable ? 1e-5f : 0.01f) << c.reason;
    }
    AnalogLadderFilter f;
    f.requestedResponse = HP1_AP3;
    f.updateTypeCoefficients();
    EXPECT_EQ(f.mixGain[3], -10.0f) << "the weights come from the table the saturation ladder uses";
    EXPECT_EQ(f.mixGain[3], ladderResponses[HP1_AP3].weights[3]);
}

TEST(AnalogLadderFilter, ResonanceFeedbackHasAFloorAndFollowsTheCurve)
{
    AnalogLadderFilter f;
    // The feedback is the curve plus a constant 0.042, so it runs from 0 + 0.042 to 0.992 + 0.042
    // = 1.034 and never reaches zero.
    f.setResonance(0.0f);
    EXPECT_FLOAT_EQ(f.feedback, 0.042f);
    f.setResonance(1.0f);
    EXPECT_FLOAT_EQ(f.resonanceCurve, 0.992f);
    EXPECT_FLOAT_EQ(f.feedback, 0.992f + 0.042f);
    f.setResonance(7.0f);
    EXPECT_FLOAT_EQ(f.resonanceCurve, 0.992f) << "held to 0..1";
}

TEST(AnalogLadderFilter, AVeryLowCutoffRaisesTheLevelFloor)
{
    auto low = configured(50.0f, 1.0f, 0.0f, AnalogLadderFilter::Overdrive);
    // The floor follows the smoothed cutoff while samples run, so the fields are read only after
    // 4096 of them. 50 Hz settles below the 200 Hz limit, 2000 Hz above it.
    runSaturated(low, noise(4096));
    EXPECT_EQ(low.levelFloor, 1.0f) << "a smoothed cutoff below 200 / rate";
    EXPECT_GE(low.level, 0.9f);
    auto high = configured(2000.0f, 1.0f, 0.0f, AnalogLadderFilter::Overdrive);
    runSaturated(high, noise(4096));
    EXPECT_EQ(high.levelFloor, 0.001f);
}

TEST(AnalogLadderFilter, ResampleAtFullDriveHoldsOneValueForAbout250000Samples)
{
    auto f = configured(5000.0f, 0.0f, 1.0f, AnalogLadderFilter::Resample);
    // An increment of 4e-6 per sample completes one hold after 1 / 4e-6 = 250000 samples. The
    // 600000 samples of input therefore have room for two changes with a whole hold between them.
    EXPECT_FLOAT_EQ(f.holdIncrement, 4e-6f);
    // Count the samples between two changes of the held output.
    const auto input = noise(600000, 0.5f, 11);
    std::vector<std::size_t> changes;
    float last = f.processSaturated(input[0]);
    for (std::size_t i = 1; i < input.size(); ++i)
    {
        const float y = f.processSaturated(input[i]);
        if (y != last)
            changes.push_back(i);
        last = y;
    }
    ASSERT_GE(changes.size(), 2u);
    EXPECT_NEAR(static_cast<double>(changes[1] - changes[0]), 250000.0, 2500.0);
}

TEST(AnalogLadderFilter, BitCrushAtDriveZeroLeavesTheShaperUnquantised)
{
    auto f = configured(5000.0f, 0.0f, 0.0f, AnalogLadderFilter::BitCrush);
    // Floats near 1050000 are 0.125 apart, so a signal that has biasA and then biasB added keeps
    // only steps of that size. With both at 0 nothing is rounded.
    EXPECT_EQ(f.biasA, 0.0f);
    EXPECT_EQ(f.biasB, 0.0f);
    f.setDrive(1.0f);
    f.updateSaturationGains();
    EXPECT_EQ(f.biasA, 1050000.0f);
    EXPECT_EQ(f.biasB, -1050000.0f);

    // Leaving Bit Crush brings the huge bias back at once rather than over seconds.
    f.requestedSaturation = AnalogLadderFilter::Overdrive;
    f.updateTypeCoefficients();
    EXPECT_FLOAT_EQ(f.biasA, -0.2f);
    EXPECT_EQ(f.biasB, 0.0f);
}

TEST(AnalogLadderFilter, ACharacterChangeRestartsTheToneFiltersAndFlushesTinyStates)
{
    auto f = configured(1000.0f, 0.5f, 0.5f, AnalogLadderFilter::Overdrive);
    runSaturated(f, noise(1024));
    // Both values are still ordinary floats, far above the denormal range, so the flush works by a
    // magnitude threshold and has to treat negative states like positive ones.
    f.stage[2] = 1e-20f;
    f.s2 = -1e-19f;
    f.requestedSaturation = AnalogLadderFilter::Distort;
    f.updateTypeCoefficients();
    EXPECT_EQ(f.lowpass.y1, 0.0f);
    EXPECT_EQ(f.highpass.x1, 0.0f);
    EXPECT_EQ(f.stage[2], 0.0f);
    EXPECT_EQ(f.s2, 0.0f);
    // Between these two characters the bias moves gradually: only the target is set at once,
    // unlike the jump made on leaving Bit Crush.
    EXPECT_TRUE(f.biasGlideActive);
    EXPECT_FLOAT_EQ(f.biasTargetA, -0.05f);
}

TEST(AnalogLadderFilter, ThePrecomputedAndLightFormsSoundLikeTheSaturatedForm)
{
    // Overdrive at a small drive, once the cutoff smoothing has settled: the three forms
    // differ only in the details each one leaves out.
    auto saturated = configured(1000.0f, 0.3f, 0.1f, AnalogLadderFilter::Overdrive);
    auto plain = configured(1000.0f, 0.3f, 0.1f, AnalogLadderFilter::Overdrive);
    // process uses coefficients worked out beforehand, so this call has to come before its first
    // sample; the other two forms run here without it.
    plain.updateCoefficients();
    auto light = configured(1000.0f, 0.3f, 0.1f, AnalogLadderFilter::Overdrive);
    const auto input = sine(8820, 200.0, rate, 0.3f);
    std::vector<float> a, b, c;
    // Space is reserved up front so that push_back cannot allocate while the counter below is
    // alive.
    for (auto* v : {&a, &b, &c})
        v->reserve(input.size());
    {
        TestSupport::AllocationCounter counter;
        for (float x : input)
        {
            a.push_back(saturated.processSaturated(x));
            b.push_back(plain.process(x));
            c.push_back(light.processLight(x));
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    const float level = toneAmplitude(TestSupport::Q7Signals::slice(a, 4410, 4410), 200.0, rate);
    EXPECT_GT(level, 0.05f);
    EXPECT_NEAR(toneAmplitude(TestSupport::Q7Signals::slice(b, 4410, 4410), 200.0, rate), level, 0.1f * level);
    EXPECT_NEAR(toneAmplitude(TestSupport::Q7Signals::slice(c, 4410, 4410), 200.0, rate), level, 0.1f * level);
    EXPECT_EQ(plain.output, b.back());
    EXPECT_EQ(light.output, 0.0f) << "the light form does not store its result";
}
