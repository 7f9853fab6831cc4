// What the FM bass and DeveroZorozaZ2 share: the LFO and its block, the random
// modulator, the four-stage ladder filter, the phaser and the voice utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/instruments/shared/DeveroZorozaZ2PhaserFilter.h"
#include "dsplib/instruments/shared/Lfo.h"
#include "dsplib/instruments/shared/ModernAnalogFilter.h"
#include "dsplib/instruments/shared/RandomMod.h"
#include "dsplib/instruments/shared/VoiceDspUtilities.h"
#include "dsplib/instruments/shared/WaveformTable.h"
#include "dsplib/instruments/shared/kxParameterTypeWarpedExp.h"

using namespace Fenn::Q7M;

namespace {

/** The normalised value of menu item i of an n-item menu. */
float item(std::int32_t i, std::int32_t n)
{
    // The first item lands on 0 and the last on 1, so item 2 of 5 gives 0.5. The menu needs at
    // least two items: with n = 1 the divisor is 0.
    return static_cast<float>(i) / static_cast<float>(n - 1);
}

/** An LFO block with a shape, a trigger mode, sync and "1/4" (item 10). */
LfoParams lfoBlock(std::int32_t shape, std::int32_t mode, bool sync, float fade = 0.5f)
{
    // Parameters not set below keep whatever a new LfoParams holds. The tests change single fields
    // afterwards when they need a value no menu item gives.
    LfoParams p;
    p.setParameter(LfoParams::Sync, sync ? 1.0f : 0.0f);
    p.setParameter(LfoParams::Rate, item(10, LfoParams::numDivisions));
    // Five shapes in the order the shape test lists them: 0 sine, 1 triangle, 2 square, 3 ramp up,
    // 4 ramp down. Another shape in the menu changes the divisor here as well.
    p.setParameter(LfoParams::Shape, item(shape, 5));
    p.setParameter(LfoParams::TriggerMode, item(mode, 4));
    p.setParameter(LfoParams::Fade, fade);
    return p;
}

/** A random block: mode, rate knob, smoothing and leak; bipolar, no drift, no fade. */
RandomModParams randomBlock(std::int32_t mode, float rate, float smoothing = 0.0f, float leak = 1.0f)
{
    RandomModParams p;
    p.setParameter(RandomModParams::Mode, item(mode, 4));
    // Item 0 of three. The polarity test overwrites it with items 1 and 2 once the block is built.
    p.setParameter(RandomModParams::Polarity, 0.0f);
    // This parameter has two readings: in Time mode it is a knob from slow to fast draws, in
    // BeatSync mode it picks an item of the division menu, so those callers pass item(n,
    // LfoParams::numDivisions).
    p.setParameter(RandomModParams::Rate, rate);
    p.setParameter(RandomModParams::Drift, 0.0f);
    p.setParameter(RandomModParams::Leak, leak);
    p.setParameter(RandomModParams::Fade, 0.5f);
    p.setParameter(RandomModParams::Smoothing, smoothing);
    return p;
}

} // namespace

// Asks shapeAt directly for a phase and never calls next, so a failure points at the shape itself
// and not at the phase's advance or the fade.
TEST(LfoTest, ShapesMeetTheirMarks)
{
    struct Case
    {
        std::int32_t shape;
        float phase;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 0.25f, -1.0f, "Sine is inverted: -1 at a quarter"},
        {0, 0.75f, 1.0f, "and +1 at three quarters"},
        {0, 0.5f, 0.0f, "Sine crosses 0 at the half"},
        {1, 0.0f, -1.0f, "Triangle starts at -1"},
        {1, 0.5f, 1.0f, "Triangle peaks at the half"},
        {2, 0.5f, 1.0f, "Square is +1 from exactly the half"},
        {2, 0.49f, -1.0f, "and -1 before it"},
        {3, 0.75f, 0.5f, "Ramp Up"},
        {4, 0.75f, -0.5f, "Ramp Down"},
    };
    for (const Case& c : cases)
    {
        LfoParams p = lfoBlock(c.shape, LfoParams::Free, false);
        Lfo lfo;
        // The last three arguments are the control rate in steps per second, the tempo in BPM and
        // the song position in beats. At 1000 steps a second one call of next stands for a
        // millisecond.
        lfo.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
        EXPECT_NEAR(lfo.shapeAt(c.phase), c.expected, 1e-5f) << c.why;
    }
}

TEST(LfoTest, TheWaveformTableHoldsTheLfoSine)
{
    // A stride of 125 compares 80 of the 10000 entries. Entry 2500, for example, is phase 0.25,
    // where both the table and lfoSine give -1.
    for (std::int32_t i = 0; i < WaveformTable::size; i += 125)
        EXPECT_NEAR(WaveformTable::entry(i), lfoSine(static_cast<float>(i) / WaveformTable::size), 2e-6f) << i;
}

TEST(LfoTest, BeatSyncStartsAtTheSongsPlaceInTheCycle)
{
    // "1/4" is a cycle of two beats: at beat 5 the cycle is half done.
    LfoParams p = lfoBlock(0, LfoParams::BeatSync, true);
    // The same menu item means something else to the random modulator, where "1/4" is a division
    // of 1 beat between draws.
    EXPECT_FLOAT_EQ(p.division, 2.0f);
    Lfo lfo;
    lfo.start(&p, false, true, 1000.0f, 120.0f, 5.0f);
    // 5 beats over a cycle of 2 are 2.5 cycles, and the whole cycles drop out.
    EXPECT_FLOAT_EQ(lfo.phase, 0.5f);
    LfoParams free = lfoBlock(0, LfoParams::FirstNote, true);
    // The same Lfo is started again at the same beat, so start must replace the phase of 0.5 left
    // from the first run.
    lfo.start(&free, true, true, 1000.0f, 120.0f, 5.0f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.0f) << "First Note starts at 0";
}

// The level is read once straight after start and once after a single step, which tells the value
// a fade begins with from the speed at which it moves.
TEST(LfoTest, FadesRunOnceFromTheStart)
{
    struct Case
    {
        float fade;
        float firstLevel;
        float afterOneStep;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, "fade 0 falls silent at the first step"},
        {0.5f, 1.0f, 1.0f, "the centre has no fade"},
        {0.503f, 1.0f, 1.0f, "within 0.495..0.505 neither"},
        {1.0f, 0.0f, 1.0f / 20000.0f, "fade 1 rises over 20 s"},
    };
    for (const Case& c : cases)
    {
        LfoParams p = lfoBlock(3, LfoParams::FirstNote, false, c.fade);
        Lfo lfo;
        lfo.start(&p, false, false, 1000.0f, 120.0f, 0.0f);
        EXPECT_FLOAT_EQ(lfo.fadeLevel, c.firstLevel) << c.why;
        lfo.next(0.0f, 120.0f);
        // Fade 1 needs 20 s × 1000 steps = 20000 steps, so one step adds 0.00005. The tolerance is
        // 500 times smaller than that, enough to catch a wrong fade length.
        EXPECT_NEAR(lfo.fadeLevel, c.afterOneStep, 1e-7f) << c.why;
    }
}

// The synced rows fit 32 to the power m. The free rows fit 1 + 32·|m|, turned into its reciprocal
// for negative m: 1 + 32 × 0.5 = 17 and, for -0.5, 1/17. Opposite modulations therefore cancel in
// both modes.
TEST(LfoTest, RateModulationMovesSyncedRatesByMusicalRatios)
{
    struct Case
    {
        bool sync;
        float m;
        float multiplier;
    };
    const Case cases[] = {{true, 1.0f, 32.0f},
                          {true, -1.0f, 1.0f / 32.0f},
                          {true, 0.0f, 1.0f},
                          {false, 0.5f, 17.0f},
                          {false, -0.5f, 1.0f / 17.0f}};
    for (const Case& c : cases)
    {
        LfoParams p = lfoBlock(0, LfoParams::Free, c.sync);
        Lfo lfo;
        lfo.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
        // The multiplier is read with no call of next in between, so setRateModulation has to work
        // it out at once.
        lfo.setRateModulation(c.m);
        EXPECT_FLOAT_EQ(lfo.rateMultiplier, c.multiplier) << c.sync << " " << c.m;
    }
}

TEST(LfoTest, ThePhaseWrapsAtOne)
{
    LfoParams p = lfoBlock(3, LfoParams::FirstNote, false);
    // Written past the Rate parameter to get an exact step: with sync off, 250 Hz at 1000 steps a
    // second is 0.25 cycles. Binary floats hold 0.25 exactly, so four steps add up to 1 without
    // rounding and the wrap gives a true 0.
    p.rateHz = 250.0f;
    Lfo lfo;
    lfo.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        lfo.next(0.0f, 120.0f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.0f);
}

// The first half holds each drawn value with leak 1, the second lets one decay with leak 0. Both
// keep smoothing at 0, so the output needs no time to reach a new target.
TEST(RandomModTest, SmoothingZeroJumpsAndLeakOneHolds)
{
    RandomModParams p = randomBlock(RandomModParams::Time, 1.0f, 0.0f, 1.0f);
    RandomMod r;
    r.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
    EXPECT_EQ(r.smoothCoef, 1.0f);
    EXPECT_EQ(r.leakFactor, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        // Comparing the draw count before and after next picks out the steps that only hold. Steps
        // that draw are left out of the check. At rate 1 a draw comes about every 10 steps, so
        // most of the 200 steps are holds.
        const auto drawsBefore = r.draws;
        const float out = r.next(0.0f, 120.0f);
        if (r.draws == drawsBefore)
        {
            EXPECT_EQ(out, r.target) << "a held value does not decay";
        }
    }
    // Rate 0 puts 50 s between draws and the loop below covers only 0.1 s, so no new value can
    // refill the output while it decays.
    RandomModParams leaking = randomBlock(RandomModParams::Time, 0.0f, 0.0f, 0.0f);
    r.start(&leaking, false, true, 1000.0f, 120.0f, 0.0f);
    const float first = r.target;
    for (int i = 0; i < 100; ++i)
        r.next(0.0f, 120.0f);
    // The added 1e-6 keeps the bound above 0 when the first draw happens to be 0 or very near it;
    // a strict less-than would otherwise fail on a correct result.
    EXPECT_LT(std::fabs(r.output), std::fabs(first) * 0.01f + 1e-6f) << "leak 0 decays at 50 Hz";
}

// The counts include the draw that start makes. The slow half looks at 49 s and 51 s, not at 50 s
// itself, so rounding in the step sum cannot decide the result.
TEST(RandomModTest, TimeModeDrawsEveryFiftySecondsAtZeroAndEveryTenMillisecondsAtOne)
{
    RandomModParams slow = randomBlock(RandomModParams::Time, 0.0f);
    RandomMod r;
    r.start(&slow, false, true, 1000.0f, 120.0f, 0.0f);
    for (int i = 0; i < 49000; ++i)
        r.next(0.0f, 120.0f);
    EXPECT_EQ(r.draws, 1) << "only the start's draw within 49 s";
    for (int i = 0; i < 2000; ++i)
        r.next(0.0f, 120.0f);
    EXPECT_EQ(r.draws, 2) << "one more by 51 s";

    RandomModParams fast = randomBlock(RandomModParams::Time, 1.0f);
    // Restarting must also set draws back: the slow run ended at 2, and counting on from there
    // would give about 103, outside the range allowed below.
    r.start(&fast, false, true, 1000.0f, 120.0f, 0.0f);
    for (int i = 0; i < 1000; ++i)
        r.next(0.0f, 120.0f);
    // One draw from start and a hundred from 1000 steps. The tolerance of 1 lets the last draw
    // fall on either side of the final step.
    EXPECT_NEAR(static_cast<double>(r.draws), 101.0, 1.0) << "a hundred draws a second";
}

TEST(RandomModTest, NoteModeDrawsOnlyAtStart)
{
    RandomModParams p = randomBlock(RandomModParams::Note, 1.0f);
    RandomMod r;
    // start returns the drawn value, and next must then repeat it exactly.
    const float first = r.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
    // Each step moves the song on by a whole beat with the rate knob at full, which would make the
    // other modes draw. Note mode has to ignore both.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(r.next(static_cast<float>(i), 120.0f), first);
    EXPECT_EQ(r.draws, 1);
}

TEST(RandomModTest, BeatSyncDrawsOnEveryGridLine)
{
    // "1/4" is one beat between draws; at 120 BPM and 1000 steps a second a beat is 500 steps.
    RandomModParams p = randomBlock(RandomModParams::BeatSync, item(10, LfoParams::numDivisions));
    EXPECT_FLOAT_EQ(p.division, 1.0f);
    RandomMod r;
    r.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
    for (int i = 1; i <= 2000; ++i)
        r.next(static_cast<float>(i) * 0.002f + 0.0001f, 120.0f);
    EXPECT_EQ(r.draws, 1 + 4);
}

TEST(RandomModTest, BeatSyncDrawsOnceAtAGridLineThatRoundingPutsOnBothSidesOfTwoSteps)
{
    // 120 BPM, 1000 steps a second, "1/4": step 2000 is at beat 4 and step 2001 at 4.002f,
    // where 4.002f - 0.002f is 3.9999998, below the grid line the step before already crossed.
    RandomModParams p = randomBlock(RandomModParams::BeatSync, item(10, LfoParams::numDivisions));
    RandomMod r;
    r.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
    // Records where draws happen, not only how many. A second draw at the line of beat 4 would
    // show up as 2001 after 2000.
    std::vector<int> drawSteps;
    for (int i = 1; i <= 2500; ++i)
    {
        const auto before = r.draws;
        // The product is formed in double and rounded once to float. Adding up 0.002f would drift
        // and miss the rounding this test is about.
        r.next(static_cast<float>(static_cast<double>(i) * 0.002), 120.0f);
        if (r.draws != before)
            drawSteps.push_back(i);
    }
    EXPECT_EQ(drawSteps, (std::vector<int>{500, 1000, 1500, 2000, 2500}));
}

TEST(RandomModTest, BeatSyncDrawsOncePerGridLineAtAnyTempoAndDivision)
{
    struct Case
    {
        float tempo;
        float controlRate;
        std::int32_t division; // item of the division menu
        const char* why;
    };
    const Case cases[] = {
        {120.0f, 1000.0f, 10, "1/4 at the grid's own step length"},
        {120.0f, 44100.0f / 32.0f, 10, "1/4 at the FM bass's control rate"},
        {90.0f, 48000.0f / 32.0f, 13, "1/8"},
        {137.5f, 44100.0f / 32.0f, 16, "1/16 at a tempo with no short fraction"},
        {174.0f, 96000.0f / 32.0f, 12, "1/4T: a grid of thirds"},
        {60.0f, 1000.0f, 3, "4/4, long cells"},
        {200.0f, 1000.0f, 22, "1/64, a cell of a few steps"},
    };
    constexpr int beats = 64;
    for (const Case& c : cases)
    {
        RandomModParams p = randomBlock(RandomModParams::BeatSync, item(c.division, LfoParams::numDivisions));
        RandomMod r;
        r.start(&p, false, true, c.controlRate, c.tempo, 0.0f);
        // Counted from here so that the draw made by start stays out of the comparison with
        // crossed lines.
        const auto first = r.draws;
        // The positions a host-driven instrument hands over: computed in double, stored in float.
        const double beatsPerStep = static_cast<double>(c.tempo) / (60.0 * static_cast<double>(c.controlRate));
        // At 90 BPM and 1500 steps a second a step is 0.001 beats, giving about 64000 steps. The
        // cast truncates, so the run may stop just short of beat 64.
        const auto steps = static_cast<std::int64_t>(beats / beatsPerStep);
        float last = 0.0f;
        for (std::int64_t i = 1; i <= steps; ++i)
        {
            last = static_cast<float>(static_cast<double>(i) * beatsPerStep);
            r.next(last, c.tempo);
        }
        // Taken from the last float position really handed over, because that is what the
        // modulator saw; the nominal 64 beats may not have been reached.
        const auto crossed = static_cast<std::int64_t>(last / p.division);
        EXPECT_EQ(r.draws - first, crossed) << c.why;
        // Guards the check above against passing on two zeros. One line less is allowed because
        // the truncated step count can end just before the last one.
        EXPECT_GE(crossed, static_cast<std::int64_t>(beats / p.division) - 1) << c.why;
    }
}

TEST(RandomModTest, PolarityKeepsItsSign)
{
    for (std::int32_t polarity : {1, 2})
    {
        RandomModParams p = randomBlock(RandomModParams::Time, 1.0f);
        // Must follow randomBlock, which sets the bipolar item.
        p.setParameter(RandomModParams::Polarity, item(polarity, 3));
        RandomMod r;
        r.start(&p, false, true, 1000.0f, 120.0f, 0.0f);
        // 2000 steps at rate 1 are about 200 draws, so a draw with the wrong sign has little
        // chance to hide.
        for (int i = 0; i < 2000; ++i)
        {
            r.next(0.0f, 120.0f);
            if (polarity == 1)
                ASSERT_GE(r.target, 0.0f);
            else
                ASSERT_LE(r.target, 0.0f);
        }
    }
}

// Each case takes a new filter, so no stage carries charge over from the response before it.
TEST(ModernAnalogFilterTest, DcSettlesAsEachResponseSays)
{
    struct Case
    {
        std::int32_t type;
        float gain;
        const char* why;
    };
    const Case cases[] = {
        {ModernAnalogFilter::LP24, 0.7f * 1.6f, "low-pass: input gain × output gain"},
        {ModernAnalogFilter::LP6, 0.7f * 0.9142857f, "one stage, no shaping"},
        {ModernAnalogFilter::HP24, 0.0f, "a high-pass passes no DC"},
        {ModernAnalogFilter::BP12, 0.0f, "nor does a band-pass"},
    };
    for (const Case& c : cases)
    {
        ModernAnalogFilter f;
        f.setType(c.type);
        // The cutoff is a fraction of the sample rate and the second argument the resonance, here
        // 0. At 0.01 the 20000 samples are 200 periods of the cutoff, long enough to settle.
        f.setCutoff(0.01f, 0.0f);
        float y = 0.0f;
        for (int i = 0; i < 20000; ++i)
            y = f.process(0.001f);
        // For LP24 the gain is 0.7 × 1.6 = 1.12, so 0.001 settles at 0.00112; for LP6 it is 0.64.
        EXPECT_NEAR(y, 0.001f * c.gain, 2e-6f) << c.why;
    }
}

TEST(ModernAnalogFilterTest, FullResonanceStaysBoundedAndTheTopCutoffHasItsCoefficients)
{
    ModernAnalogFilter f;
    f.setType(ModernAnalogFilter::LP24);
    f.setCutoff(0.49f, 0.0f);
    // tap[3] is 1 / (1 + M), so its reciprocal less 1 gives M back. The next line agrees: g = M /
    // (1 + M) = 31.82 / 32.82, about 0.97.
    EXPECT_NEAR(1.0f / f.tap[3] - 1.0f, 31.82f, 0.05f) << "M = tan(0.49 pi)";
    EXPECT_NEAR(f.g, 0.97f, 0.005f);
    f.setCutoff(0.05f, 1.0f);
    // A linear four-stage ladder begins to oscillate at a feedback of 4. At 4.1 it would grow
    // without end, hence the bound in the loop below.
    EXPECT_FLOAT_EQ(f.k, 4.1f);
    for (int i = 0; i < 20000; ++i)
    {
        const float y = f.process(i % 100 < 50 ? 1.0f : -1.0f);
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_LT(std::fabs(y), 20.0f);
    }
}

TEST(VoiceDspUtilitiesTest, ThePhaserWithoutCoefficientOrFeedbackDelaysByEightSamples)
{
    // Used as constructed, with no setter called. The impulse is only moved and not scaled, so the
    // comparison can be exact.
    DeveroZorozaZ2PhaserFilter p;
    std::vector<float> out;
    for (int i = 0; i < 12; ++i)
        out.push_back(p.process(i == 0 ? 1.0f : 0.0f));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], i == 8 ? 1.0f : 0.0f) << i;
}

TEST(VoiceDspUtilitiesTest, BucketsCurvesAndDepthsMeetTheirMarks)
{
    using namespace VoiceDspUtilities;
    // The two pairs sit on either side of a bucket border: 29 and 30, then 4 and 5.
    EXPECT_EQ(rangeBucket(30), 5);
    EXPECT_EQ(rangeBucket(29), 4);
    EXPECT_EQ(rangeBucket(4), 0);
    EXPECT_EQ(rangeBucket(5), 1);
    // The arguments are time, start, end, duration and curve, then a flag. A duration of 0 must
    // answer with the end even at time 0, where time over duration has no value.
    EXPECT_FLOAT_EQ(transitionCurve(0.0f, 2.0f, 5.0f, 0.0f, 0, false), 5.0f) << "no duration: the end at once";
    EXPECT_FLOAT_EQ(transitionCurve(3.0f, 2.0f, 5.0f, 1.0f, 2, false), 5.0f) << "past the duration: the end";
    // Curve 2 squares the halfway point to 0.25; with the flag set the same call gives 0.5.
    EXPECT_FLOAT_EQ(transitionCurve(0.5f, 0.0f, 1.0f, 1.0f, 2, false), 0.25f);
    EXPECT_FLOAT_EQ(transitionCurve(0.5f, 0.0f, 1.0f, 1.0f, 2, true), 0.5f);
    EXPECT_FLOAT_EQ(applyModulationDepth(2, -0.5f, 1.0f, 1.0f), -1.0f) << "widened, then limited";
    EXPECT_FLOAT_EQ(applyModulationDepth(0, 0.8f, 1.0f, 0.5f), 0.4f);
    float l[4] = {1, 2, 3, 4};
    float r[4] = {5, 6, 7, 8};
    // Going from 2 stages to 4 in place, stage i takes old stage i × 2 / 4 in whole numbers: 1
    // takes 0, while 2 and 3 take 1. Old l[1] has to reach l[2] before l[1] is overwritten, or the
    // 2 would be lost.
    reseedStages(2, 4, l, r);
    EXPECT_EQ(l[1], 1.0f);
    EXPECT_EQ(l[2], 2.0f);
    EXPECT_EQ(r[3], 6.0f);
}

TEST(VoiceDspUtilitiesTest, TheWarpedTimeSpendsTheMiddleOfTheKnobOnShortTimes)
{
    const kxParameterTypeWarpedExp type("s", 0.001f, 100.0f);
    // The middle of the knob is the geometric mean of the ends, about 0.316 s, not the 50 s a
    // linear knob would give.
    EXPECT_NEAR(type.normalisedToValue(0.5f), 0.001f * std::sqrt(100000.0f), 1e-4f);
    EXPECT_NEAR(type.normalisedToValue(1.0f), 100.0f, 1e-3f);
    EXPECT_NEAR(type.normalisedToValue(0.0f), 0.001f, 1e-7f);
    // The second argument, 0.3, differs from the expected 1, so handing it back unchanged could
    // not pass.
    EXPECT_NEAR(type.textToNormalised("100", 0.3f), 1.0f, 1e-4f) << "typed times go back through the warp";
}
