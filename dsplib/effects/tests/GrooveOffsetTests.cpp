/*
 * Checks how a position in beats becomes a timing offset: it is counted in sixteenths, wrapped to
 * the pattern length and interpolated linearly between entries of a 16-step table. setGroove fills
 * that table and setLength decides how many steps repeat, while offsetAt reads the offset and,
 * through an optional pointer, the pattern number. No audio is involved, so the object is used
 * directly.
 */
#include "dsplib/effects/beat/GrooveOffset.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

using Fenn::Q7M::GrooveOffset;

namespace {

// A groove with a distinct offset on every sixteenth: step i at 0.01 x (i + 1) beats.
GrooveOffset rising()
{
    // Because no two steps share a value, the result shows which step was read: step 3 gives 0.04
    // and no other does.
    float record[16];
    for (int i = 0; i < 16; ++i)
        record[i] = 0.01f * static_cast<float>(i + 1);
    GrooveOffset groove;
    groove.setGroove(record);
    return groove;
}

} // namespace

TEST(GrooveOffset, StraightTimingHasNoOffset)
{
    const GrooveOffset groove;
    for (double beats : {0.0, 0.1, 0.25, 1.3, 3.99, 17.5})
        EXPECT_EQ(groove.offsetAt(beats), 0.0) << beats;
}

TEST(GrooveOffset, SwingOnOddSixteenthsIsInterpolatedBetweenSteps)
{
    float record[16] = {};
    for (int i = 1; i < 16; i += 2)
        record[i] = 0.05f;
    GrooveOffset groove;
    groove.setGroove(record);
    struct Case
    {
        double beats;
        double offset;
        const char* why;
    };
    // Beats times four give the step: 0.375 is step 1.5, halfway between 0.05 and 0, hence 0.025.
    const Case cases[] = {
        {0.0, 0.0, "step 0 is straight"},
        {0.25, 0.05, "step 1 is late by its full offset"},
        {0.375, 0.025, "halfway back towards step 2"},
        {0.125, 0.025, "halfway from step 0 to step 1"},
        {3.875, 0.025, "step 15 moves towards step 0's offset, not towards nothing"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(groove.offsetAt(c.beats), c.offset, 1e-7) << c.why;
}

TEST(GrooveOffset, AShortPatternWrapsButInterpolatesTowardsTheNextTableStep)
{
    GrooveOffset groove = rising();
    groove.setLength(1.0);
    EXPECT_EQ(groove.length(), 4);
    EXPECT_NEAR(groove.offsetAt(1.0), 0.01, 1e-7) << "step 4 wraps to step 0";
    EXPECT_NEAR(groove.offsetAt(2.25), 0.02, 1e-7) << "step 9 wraps to step 1";
    // Position 3.5 mixes step 3 (0.04) with step 4 (0.05). Wrapping the interpolation target to
    // step 0 would give 0.025 instead.
    EXPECT_NEAR(groove.offsetAt(0.875), 0.045, 1e-7) << "after step 3 the line goes towards step 4's offset";
}

TEST(GrooveOffset, LengthsCountWholeSixteenthsAndNeverNone)
{
    struct Case
    {
        double beats;
        int steps;
        const char* why;
    };
    // Steps are four times the beats plus 0.1, rounded down, with a minimum of one: 0.9999 gives
    // 4.0996 and so 4, while 0.2 gives 0.9 and is raised to 1.
    const Case cases[] = {
        {4.0, 16, "a 4/4 bar"},        {0.9999, 4, "the 0.1 guard absorbs rounding"},
        {0.75, 3, "three sixteenths"}, {0.2, 1, "under a sixteenth: one step, not a division by zero"},
        {0.0, 1, "no length at all"},  {-2.0, 1, "a negative length"},
    };
    for (const auto& c : cases)
    {
        GrooveOffset groove = rising();
        groove.setLength(c.beats);
        EXPECT_EQ(groove.length(), c.steps) << c.why;
        // Starting at -1, a value none of the cases expects, shows that offsetAt really wrote the
        // number.
        std::int64_t pattern = -1;
        // Zero tolerance: asking for the pattern number must not alter the offset.
        EXPECT_NEAR(groove.offsetAt(2.0, &pattern), groove.offsetAt(2.0), 0.0) << c.why;
        // Beat 2 is sixteenth 8, so the integer division gives pattern 0 for 16 steps, 2 for 4 or
        // 3 steps and 8 for a single step.
        EXPECT_EQ(pattern, 8 / c.steps) << c.why;
    }
}

TEST(GrooveOffset, GivesThePatternNumberBesideTheOffset)
{
    GrooveOffset groove = rising();
    std::int64_t pattern = -1;
    groove.offsetAt(3.99, &pattern);
    EXPECT_EQ(pattern, 0);
    groove.offsetAt(4.0, &pattern);
    EXPECT_EQ(pattern, 1);
    groove.setLength(1.0);
    EXPECT_NEAR(groove.offsetAt(2.5, &pattern), 0.03, 1e-7);
    EXPECT_EQ(pattern, 2) << "sixteenth 10 of a four-step pattern";
}

TEST(GrooveOffset, ExtremePositionsReadAsThePatternStart)
{
    GrooveOffset groove = rising();
    // Converting such values to an integer is undefined in C++, so they need handling before the
    // step is computed.
    for (double beats : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()})
    {
        std::int64_t pattern = -1;
        EXPECT_NEAR(groove.offsetAt(beats, &pattern), 0.01, 1e-7) << beats;
        EXPECT_EQ(pattern, 0) << beats;
    }
    // Created after the groove is set up, so that only the offsetAt calls are counted.
    TestSupport::AllocationCounter counter;
    double sum = 0.0;
    for (int i = 0; i < 1000; ++i)
        sum += groove.offsetAt(0.01 * i);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(sum, 0.0);
}

TEST(GrooveOffset, ANullGrooveChangesNothing)
{
    GrooveOffset groove = rising();
    // The earlier table stays in force and is not reset to straight: step 1 still reads 0.02.
    groove.setGroove(nullptr);
    EXPECT_NEAR(groove.offsetAt(0.25), 0.02, 1e-7);
}
