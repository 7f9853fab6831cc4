/*
 * Checks a GraphicEQ from two sides: the weights it derives from its parameters, and the gain that
 * tones and noise pick up when the bench renders them. The weight checks read targetWeight
 * straight after a parameter is set, without running audio. The response checks go through
 * toneGainDb or look at the rendered samples. Tests that change a parameter after a first
 * measurement keep the same bench, so the order of measuring, setting and measuring again matters
 * there.
 */
#include "dsplib/effects/eq/GraphicEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ToneGain.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::GraphicEQ;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using TestSupport::toneGainDb;
using namespace TestSupport::Q7Signals;

namespace {

Q7BenchSettings at(float rate)
{
    Q7BenchSettings settings;
    settings.sampleRate = rate;
    return settings;
}

} // namespace

TEST(GraphicEQ, AtTheCentreEveryWeightIsItsScaleAndTheOutputWeight0318)
{
    Q7EffectBench bench;
    auto& eq = bench.create<GraphicEQ>();
    for (int w = 0; w < GraphicEQ::numBands; ++w)
        EXPECT_FLOAT_EQ(eq.targetWeight(w), eq.centreWeight(w)) << "band " << w;
    // Comparing target with centre would still pass if both moved together, so the literal 0.318
    // pins the actual value.
    EXPECT_FLOAT_EQ(eq.targetWeight(GraphicEQ::Output), 0.318f);
    EXPECT_FLOAT_EQ(eq.centreWeight(GraphicEQ::Output), 0.318f);
}

TEST(GraphicEQ, AtTheCentreTheResponseRipplesWithinAboutOnePointSixDbEitherSideOfFlat)
{
    // Sixth-octave points across the audio band, at the rates of class 0 and 1: the
    // bank ripples between its bands and sags a little in the top octaves.
    for (const float rate : {44100.0f, 48000.0f})
    {
        Q7EffectBench bench(at(rate));
        bench.create<GraphicEQ>();
        // Both extremes start at 0 dB, so flat response counts as part of the measured span even
        // if no tone lands exactly on it.
        double lowest = 0.0, highest = 0.0;
        // Steps from 20 Hz by a sixth of an octave end near 18.2 kHz, because the next one, 20480
        // Hz, is past the limit.
        for (double hz = 20.0; hz <= 20001.0; hz *= std::pow(2.0, 1.0 / 6.0))
        {
            const double gain = toneGainDb(bench, hz);
            // The window runs from -2.45 to +0.85 dB: it is centred on -0.8 dB, not on flat.
            EXPECT_NEAR(gain, -0.8, 1.65) << hz << " Hz at " << rate;
            lowest = std::min(lowest, gain);
            highest = std::max(highest, gain);
        }
        EXPECT_LT(highest - lowest, 2.0 * 1.65) << rate;
    }
}

TEST(GraphicEQ, OutputAtItsTopAdds20Db)
{
    Q7EffectBench bench;
    auto& eq = bench.create<GraphicEQ>();
    // Measured before Output moves, so that the bank's own ripple at 1 kHz cancels out of the
    // difference below.
    const double centre = toneGainDb(bench, 1000.0);
    eq.setParameter(GraphicEQ::Output, 1.0f);
    // Ten times the centre weight, 3.18, is the 20 dB: 20 x log10(10).
    EXPECT_NEAR(eq.targetWeight(GraphicEQ::Output), 10.0f * 0.318f, 1e-3f);
    EXPECT_NEAR(toneGainDb(bench, 1000.0) - centre, 20.0, 0.05);
}

TEST(GraphicEQ, ABandMovedToTheBottomAlsoLowersItsTwoNeighbours)
{
    Q7EffectBench bench;
    auto& eq = bench.create<GraphicEQ>();
    eq.setParameter(GraphicEQ::Band1k, 0.0f);
    // Its own weight: exp(-0.5 x 3.7); each level neighbour: f = 0.7 at 0.5, the
    // exponent down by 0.7 x 0.5 x 3.7 (about -11.2 dB).
    EXPECT_NEAR(eq.targetWeight(GraphicEQ::Band1k), eq.centreWeight(GraphicEQ::Band1k) * std::exp(-1.85f), 1e-6f);
    for (const int neighbour : {GraphicEQ::Band500, GraphicEQ::Band2k})
    {
        // The exponent is -0.35 x 3.7 = -1.295, a factor of about 0.274 or -11.25 dB. The band's
        // own exponent of -1.85 gives about -16.1 dB.
        EXPECT_NEAR(eq.targetWeight(neighbour), eq.centreWeight(neighbour) * std::exp(-0.35f * 3.7f), 1e-6f);
        EXPECT_NEAR(20.0 * std::log10(eq.targetWeight(neighbour) / eq.centreWeight(neighbour)), -11.2, 0.1);
    }
    // Bands further away keep their weights.
    EXPECT_FLOAT_EQ(eq.targetWeight(GraphicEQ::Band250), eq.centreWeight(GraphicEQ::Band250));
    EXPECT_FLOAT_EQ(eq.targetWeight(GraphicEQ::Band4k), eq.centreWeight(GraphicEQ::Band4k));

    // Heard: the cut band's centre drops far more than a level band an octave away.
    const double cut = toneGainDb(bench, 983.0);
    const double neighbour = toneGainDb(bench, 1980.0);
    // The limits on the heard gain are much looser than the weight drops of about 16.1 and 11.2
    // dB; the order of the two bands is checked separately.
    EXPECT_LT(cut, -9.0);
    EXPECT_LT(neighbour, -1.0) << "the neighbour is drawn down with it";
    EXPECT_GT(neighbour, cut);
}

TEST(GraphicEQ, RateClassesChangeAtTheirBoundaries)
{
    struct Case
    {
        float rate;
        int rateClass;
        const char* why;
    };
    // The expected classes follow one pattern: a rate above 65 kHz is halved until it is no higher
    // than that, each halving adds 2, and a remainder above 46 kHz adds 1. So 192 kHz is halved
    // twice to 48 kHz and gets 2 x 2 + 1 = 5. The boundary rates themselves belong to the lower
    // class.
    const Case cases[] = {
        {44100.0f, 0, "the usual rate"},
        {46000.0f, 0, "46 kHz itself is still class 0"},
        {48000.0f, 1, "above 46 kHz"},
        {65000.0f, 1, "65 kHz itself is not halved"},
        {92000.0f, 2, "halved once, to 46 kHz"},
        {96000.0f, 3, "halved once, to 48 kHz"},
        {130000.0f, 3, "halved once, to 65 kHz"},
        {184000.0f, 4, "halved twice, to 46 kHz"},
        {192000.0f, 5, "halved twice, to 48 kHz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphicEQ::rateClass(c.rate), c.rateClass) << c.rate << ": " << c.why;
}

TEST(GraphicEQ, AtLowRatesTheBandsAboveNyquistAreLeftOutAndTheSoundStaysBounded)
{
    // Below about 14 kHz the 16 kHz band's resonator would run away.
    for (const float rate : {8000.0f, 11025.0f, 22050.0f})
    {
        Q7EffectBench bench(at(rate));
        auto& eq = bench.create<GraphicEQ>();
        eq.setParameter(GraphicEQ::Band16k, 1.0f);
        eq.setParameter(GraphicEQ::Band8k, 1.0f);
        // Two seconds of noise at each rate, which gives a runaway resonator time to grow.
        const auto output = bench.run(noise(static_cast<std::int64_t>(rate) * 2, 0.5f, 21)).output.channel(0);
        EXPECT_TRUE(allFinite(output)) << rate;
        EXPECT_LT(peak(output), 8.0f) << rate;
        // A lower limit as well, since a muted output would pass the two checks above.
        EXPECT_GT(rms(output), 0.05f) << rate;
    }
}

TEST(GraphicEQ, ASettingMovedInSilenceIsHeardAtOnceWhenSoundReturns)
{
    Q7EffectBench bench;
    auto& eq = bench.create<GraphicEQ>();
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    // Silence runs both before and after the change, so the new setting arrives in the middle of
    // it.
    bench.run(silence(44100), flagged);
    eq.setParameter(GraphicEQ::Output, 0.0f);
    bench.run(silence(4410), flagged);

    // Output at 0: -20 dB from the first sample, with no glide from the old weight.
    const auto input = sine(4410, 1000.0, 44100.0, 0.5f);
    const auto output = bench.run(input).output.channel(0);
    // The limit is 0.065 over the first 10 ms: 0.5 times 0.1 for -20 dB, with 30% to spare for
    // ripple. A glide from the old weight would start near 0.5 and exceed it.
    EXPECT_LT(peak(slice(output, 0, 441)), 0.5f * 0.1f * 1.3f);
}
