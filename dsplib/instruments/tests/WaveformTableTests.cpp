// The shared 10000-entry wave and the simple oscillator the drum synthesizer and the
// FM bass play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dsplib/instruments/shared/SimpleOscillator.h"
#include "dsplib/instruments/shared/WaveformTable.h"

using namespace Fenn::Q7M;

// The first half is sampled every 625 entries, an eighth of its 5000. The second half is the first
// turned over and run backwards: entry(i) = -entry(10000 - i). It is not a shifted copy, since
// 6250 answers to 3750 (0.691964) and not to 1250 (0.71875).
TEST(WaveformTable, TellingEntriesFollowTheQuinticHalfCycles)
{
    struct Case
    {
        std::int32_t index;
        float value;
        const char* why;
    };
    const Case cases[] = {
        {0, 0.0f, "the cycle starts at 0"},
        {1, -0.00061f, "and falls at once"},
        {625, -0.385742f, "an eighth of the first half"},
        {1250, -0.71875f, "a quarter: exactly the quintic's value"},
        {1875, -0.934012f, "three eighths"},
        {2500, -1.0f, "the trough"},
        {3125, -0.913086f, "past the trough"},
        {3750, -0.691964f, "three quarters, lower than at a quarter: the half leans toward its start"},
        {4375, -0.37207f, "seven eighths"},
        {5000, 0.0f, "the half cycle"},
        {7500, 1.0f, "the second half mirrors the first"},
        {6250, 0.691964f, "the second half mirrors the first: 6250 is 3750 turned over"},
        {8750, 0.71875f, "and 8750 is 1250"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WaveformTable::entry(c.index), c.value, 2e-6f) << c.index << ": " << c.why;
}

TEST(WaveformTable, ReadingInterpolatesAndWrapsAroundTheCycle)
{
    struct Case
    {
        float phase;
        float value;
        const char* why;
    };
    // Phase 0.12505 is table position 1250.5, so linear interpolation must give the plain mean of
    // these two entries.
    const float between = 0.5f * (WaveformTable::entry(1250) + WaveformTable::entry(1251));
    const Case cases[] = {
        {0.125f, WaveformTable::entry(1250), "an entry's own phase"},
        {0.12505f, between, "halfway between two entries"},
        {1.75f, 1.0f, "whole cycles add nothing"},
        {-0.25f, 1.0f, "a phase a little below 0 reads the end of the cycle"},
        {0.99995f, 0.5f * WaveformTable::entry(9999), "the last entry leads back to the first"},
    };
    // The tolerance must stay well below half the difference between neighbours. Near the cycle's
    // start entries lie about 0.0006 apart, so a read without interpolation would miss by about
    // 0.0003 at position 9999.5 and fail.
    for (const Case& c : cases)
        EXPECT_NEAR(WaveformTable::read(c.phase), c.value, 2e-5f) << c.phase << ": " << c.why;
}

// Turning NaN or a value beyond the integer's range into an index is undefined in C++, so read has
// to catch these phases before it looks anything up. The answer is 0, the value at the start of
// the cycle.
TEST(WaveformTable, ANanOrHugePhaseReadsInsideTheTable)
{
    EXPECT_EQ(WaveformTable::read(std::nanf("")), 0.0f);
    EXPECT_EQ(WaveformTable::read(1e30f), 0.0f);
    EXPECT_EQ(WaveformTable::read(-1e30f), 0.0f);
}

TEST(SimpleOscillator, EachStepAnswersTheShapeBeforeTheStep)
{
    SimpleOscillator o;
    o.init(1000.0f, 0.0f);
    // 250 Hz at 1 kHz: a quarter cycle per step.
    EXPECT_FLOAT_EQ(o.triangleStep(250.0f), 1.0f);
    EXPECT_NEAR(o.triangleStep(250.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(o.triangleStep(250.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(o.triangleStep(250.0f), 0.0f, 1e-6f);
    // Rounding may leave the phase just above 0 or just below 1. Folding the upper half down turns
    // 0.9999999 into -0.0000001, so both count as a full cycle.
    const float p = o.phase01();
    EXPECT_NEAR(p > 0.5f ? p - 1.0f : p, 0.0f, 1e-6f) << "a whole cycle wraps back";

    o.init(1000.0f, 0.5f);
    EXPECT_NEAR(o.saw(), 0.0f, 1e-6f) << "init takes the start phase in cycles";
    // Half a cycle already belongs to the low part of the square.
    EXPECT_FLOAT_EQ(o.square(), -1.0f);
}

TEST(SimpleOscillator, TheSawReportsWhereWithinTheSampleItWrapped)
{
    SimpleOscillator o;
    o.init(1000.0f, 0.9f);
    // A wrap position lies between 0 and 1, so -1 can only mean that nothing was written.
    float wrap = -1.0f;
    o.sawStep(300.0f, &wrap);
    // 0.9 + 0.3 = 1.2 cycles: 0.2 past the wrap, two thirds of the 0.3-cycle step.
    EXPECT_NEAR(wrap, 0.2f / 0.3f, 1e-4f);
    wrap = -1.0f;
    // From 0.2 the phase goes to 0.5 and stays inside the cycle.
    o.sawStep(300.0f, &wrap);
    EXPECT_EQ(wrap, -1.0f) << "a step without a wrap leaves the output alone";
}

TEST(SimpleOscillator, FrequenciesAreHeldBetweenZeroAndNyquist)
{
    struct Case
    {
        float frequency;
        float phaseAfter;
        const char* why;
    };
    const Case cases[] = {
        {-100.0f, 0.0f, "a negative frequency stands still"},
        {std::nanf(""), 0.0f, "so does NaN, which must never reach the phase"},
        {5000.0f, 0.5f, "above Nyquist moves half a cycle"},
    };
    // 5000 Hz at 1 kHz would be five whole cycles, which land on phase 0 and look like standing
    // still. Held to 500 Hz the step is 0.5, so the limit can be seen.
    for (const Case& c : cases)
    {
        SimpleOscillator o;
        o.init(1000.0f, 0.0f);
        o.sawStep(c.frequency);
        EXPECT_NEAR(o.phase01(), c.phaseAfter, 1e-6f) << c.why;
    }
}

TEST(SimpleOscillator, PolyBlepSmoothsTheEdgesOfSawAndSquare)
{
    // Near the edge the band-limited forms jump less than the naive ones.
    SimpleOscillator plain, smooth;
    plain.init(44100.0f, 0.99f);
    smooth.init(44100.0f, 0.99f);
    const float f = 4410.0f; // a tenth of a cycle per step
    // The two samples are taken at phases 0.99 and 0.09, on either side of the wrap. Declarators
    // are evaluated from left to right, so a is surely the earlier one.
    const float a = plain.sawStep(f), b = plain.sawStep(f);
    const float c = smooth.sawBlepStep(f), d = smooth.sawBlepStep(f);
    EXPECT_LT(std::fabs(d - c), std::fabs(b - a));

    SimpleOscillator square;
    square.init(44100.0f, 0.25f);
    EXPECT_FLOAT_EQ(square.squareBlepStep(100.0f), 1.0f) << "away from the edges the square is plain";
    // The correction is full on the edge itself and 0 at phase 0.5, which is five steps of 0.1
    // from the nearest edge.
    EXPECT_FLOAT_EQ(SimpleOscillator::polyBlep(0.0f, 0.1f), -1.0f);
    EXPECT_FLOAT_EQ(SimpleOscillator::polyBlep(0.5f, 0.1f), 0.0f);
}
