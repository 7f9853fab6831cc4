/*
 * Checks the soft clipper by feeding it known signals and comparing the result with the curve
 * worked out by hand. Quiet sines measure the gain near zero, loud ones the shape of the curve,
 * and constant levels the linking of the two channels. Further tests compare the anti-aliased path
 * with the plain one, hold the limiter to full scale and read the meters. Each test sets its
 * parameters before it prepares the bench and runs audio.
 */
#include "dsplib/effects/drive/SoftClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::SoftClipper;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

// Drive runs 1..10000 % exponentially: 100 % sits at the centre.
constexpr float drive1Percent = 0.0f;
// On an exponential scale the centre is the geometric mean: 1 x 10000^0.5 = 100.
constexpr float drive100Percent = 0.5f;

// Spreads the curve numbers 0, 1 and 2 over the normalised range as 0, 0.5 and 1.
float curveAt(SoftClipper::CurveItem curve)
{
    return static_cast<float>(curve) / 2.0f;
}

// At an amplitude of 0.001 the curves are practically straight, so the level ratio is their slope
// at zero. The first 4410 samples are skipped, and input and output are measured over the same
// window so that a partial period affects both alike.
double smallSignalGainDb(Q7EffectBench& bench)
{
    const auto input = sine(8820, 441.0, 44100.0, 0.001f);
    const auto output = bench.run(input).output.channel(0);
    return decibels(rms(slice(output, 4410, 4410)), rms(slice(input, 4410, 4410)));
}

} // namespace

TEST(SoftClipper, DriveSetsTheSmallSignalGainOfTheCurves)
{
    struct Case
    {
        SoftClipper::CurveItem curve;
        float drive;
        double gainDb;
        const char* why;
    };
    // The decibels follow from the slopes: 20 log10(2) = 6.02 and 20 log10(pi / 2) = 3.92.
    const Case cases[] = {
        {SoftClipper::Tanh, drive100Percent, 6.02, "tanh(2x): twice the input"},
        {SoftClipper::Tanh, drive1Percent, 0.0, "below the curve's knee the gain is 1"},
        {SoftClipper::Sine, drive1Percent, 0.0, "so it is for the sine"},
        {SoftClipper::Sine, drive100Percent, 3.92, "sin(pi/2 x): pi/2 times the input"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& clipper = bench.create<SoftClipper>();
        clipper.setParameter(SoftClipper::Curve, curveAt(c.curve));
        clipper.setParameter(SoftClipper::Drive, c.drive);
        bench.prepare();
        EXPECT_NEAR(smallSignalGainDb(bench), c.gainDb, 0.02) << c.why;
    }
}

TEST(SoftClipper, LoudInputFollowsTheCurveAndNeverPassesFullScale)
{
    Q7EffectBench bench;
    auto& clipper = bench.create<SoftClipper>();
    clipper.setParameter(SoftClipper::Drive, drive100Percent);
    bench.prepare();
    const auto input = sine(4410, 441.0, 44100.0, 0.9f);
    const auto output = bench.run(input).output.channel(0);
    // The period is 100 samples and shares no factor with 7, so the steps visit different phases
    // of the sine, not the same few again. At the crest tanh(1.8) is 0.947.
    for (std::size_t i = 0; i < input.size(); i += 7)
        EXPECT_NEAR(output[i], std::tanh(2.0f * input[i]), 1e-5f) << i;
}

TEST(SoftClipper, MixAtHalfGivesDryAndWetBothAtFullGain)
{
    Q7EffectBench bench;
    auto& clipper = bench.create<SoftClipper>();
    clipper.setParameter(SoftClipper::Drive, drive1Percent);
    clipper.setParameter(SoftClipper::Mix, 0.5f);
    bench.prepare();
    // At this drive the wet gain is 1, so the sum is 1 + 1 = 2, or 6.02 dB. A crossfade of two
    // halves would read 0 dB.
    EXPECT_NEAR(smallSignalGainDb(bench), 6.02, 0.02) << "the dry signal plus an equal wet one";
}

TEST(SoftClipper, ThePreEmphasisShelfStaysBelowNyquistAtEveryRate)
{
    struct Case
    {
        float rate;
        float corner;
    };
    // The corner is the lower of 18 kHz and 0.45 of the rate: 0.45 x 22050 = 9922.5, and at 40 kHz
    // the two meet.
    const Case cases[] = {
        {22050.0f, 9922.5f}, {32000.0f, 14400.0f}, {40000.0f, 18000.0f}, {44100.0f, 18000.0f}, {96000.0f, 18000.0f}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(SoftClipper::shelfFrequency(c.rate), c.corner) << c.rate;

        // With anti-aliasing on, the level of a mid tone matches the plain path's.
        Q7BenchSettings settings;
        settings.sampleRate = c.rate;
        std::vector<double> levels;
        for (const float adaa : {0.0f, 1.0f})
        {
            Q7EffectBench bench(settings);
            auto& clipper = bench.create<SoftClipper>();
            clipper.setParameter(SoftClipper::ADAA, adaa);
            bench.prepare();
            // One second of tone, of which the second half is measured, after the start-up has
            // passed.
            const auto output =
                bench.run(sine(static_cast<std::int64_t>(c.rate), 500.0, c.rate, 0.1f)).output.channel(0);
            ASSERT_TRUE(allFinite(output)) << c.rate;
            levels.push_back(
                rms(slice(output, static_cast<std::int64_t>(c.rate) / 2, static_cast<std::int64_t>(c.rate) / 2)));
        }
        // levels[0] is the plain path and levels[1] the anti-aliased one, in the order of the
        // loop.
        EXPECT_NEAR(decibels(levels[1], levels[0]), 0.0, 0.5) << c.rate;
    }
}

TEST(SoftClipper, TheLimiterHoldsTheWetPathAtFullScaleWithAntiAliasing)
{
    Q7EffectBench bench;
    auto& clipper = bench.create<SoftClipper>();
    clipper.setParameter(SoftClipper::ADAA, 1.0f);
    clipper.setParameter(SoftClipper::TruePeakLim, 1.0f);
    // The top of the range, 10000 %, pushes nearly all of the noise onto the flat part of the
    // curve.
    clipper.setParameter(SoftClipper::Drive, 1.0f);
    bench.prepare();
    // The pre-emphasis lifts the highs past the curve's limit; the limiter takes them back.
    const auto output = bench.run(noise(44100, 1.0f, 70)).output.channel(0);
    EXPECT_LE(peak(output), 1.0f + 1e-3f);
    // The lower bound keeps a limiter that turns the signal far down, or mutes it, from passing.
    EXPECT_GT(peak(output), 0.9f);
}

TEST(SoftClipper, StereoLinkGivesBothChannelsTheSmallerGain)
{
    // A loud left and a quiet right channel, constant, through tanh at 100 %.
    const auto input = Q7AudioBuffer::fromChannels({std::vector<float>(2048, 0.9f), std::vector<float>(2048, 0.01f)});
    for (const bool linked : {false, true})
    {
        Q7EffectBench bench;
        auto& clipper = bench.create<SoftClipper>();
        clipper.setParameter(SoftClipper::StereoLink, linked ? 1.0f : 0.0f);
        bench.prepare();
        const auto output = bench.run(input).output;
        // With constant inputs the last sample shows the settled gain.
        const float left = output.channel(0).back();
        const float right = output.channel(1).back();
        EXPECT_NEAR(left, std::tanh(1.8f), 1e-5f);
        // The left gain is tanh(1.8) / 0.9 = 1.052, so the linked right channel ends near 0.0105.
        // Unlinked it has its own gain of about 2 and ends near 0.0200.
        if (linked)
            EXPECT_NEAR(right / 0.01f, left / 0.9f, 1e-4f) << "the right channel takes the left one's gain";
        else
            EXPECT_NEAR(right, std::tanh(0.02f), 1e-6f);
    }
}

TEST(SoftClipper, MetersReadPeaksAndTheShapingGain)
{
    Q7EffectBench bench;
    auto& clipper = bench.create<SoftClipper>();
    clipper.setParameter(SoftClipper::Drive, drive100Percent);
    bench.prepare();
    // With 100 samples per period a sample falls on the crest, so the peak is 0.5 and not slightly
    // less.
    bench.run(sine(4410, 441.0, 44100.0, 0.5f));
    // 0.5 in: -6.02 dB reads 0.9398; out tanh(1) = 0.7616 reads 0.9763.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtl")), 0.9398f, 1e-3f);
    // The meters read 1 + dB / 100: 20 log10(0.7616) = -2.37 dB gives 0.9763. Reading changes the
    // held peak, so the order and number of reads matter here.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("omtr")), 0.9763f, 1e-3f);
    // The held peak halves with each read.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtl")), 0.9398f - 0.0602f, 1e-3f);
    // The shaping gain at 0.5: tanh(1) / 0.5 x 0.5, about -2.4 dB.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("rmet")), 20.0f * std::log10(std::tanh(1.0f)) / 100.0f, 1e-3f);
    // An unknown key gives an empty answer.
    EXPECT_EQ(bench.readData(kxFourCC("xxxx")).size(), 0u);
}
