/*
 * Checks, tick by tick, which stage and level the segment envelope reports in its DADSR, Loop and
 * OneShot modes, and how note-off, forced fades, retriggers and idling change that course. Most
 * tests build a short envelope with makeEnvelope, call start and hand it to run, which ticks it
 * and records pairs of stage and level; stagesOf and levelsOf reduce such a record to a list that
 * can be compared whole. The envelope keeps its position between runs, so the number of steps run
 * so far decides where the next call meets it.
 */
#include "dspblocks/envelopes/SegmentEnvelope.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Fenn::Q7M::FM6::SegmentEnvelope;

namespace {

// Short straight stages so that every step can be checked by hand.
SegmentEnvelope makeEnvelope(std::int32_t mode)
{
    // With these numbers the straight-line levels are binary fractions such as 0.375 and 0.0625,
    // which a float holds exactly, so the tests can compare with EXPECT_EQ. A changed length or
    // level here shifts the step counts written out in the tests below.
    SegmentEnvelope env;
    env.mode = mode;
    env.delayLength = 2;
    env.attackLength = 4;
    env.decay1Length = 2;
    env.decay1Level = 0.5f;
    env.decay2Length = 2;
    env.sustainLevel = 0.25f;
    env.releaseLength = 4;
    return env;
}

struct Step
{
    std::int32_t stage;
    float level;
};

// Taken by reference so that the position carries over: two runs of 19 continue each other like
// one of 38. The stage is read after the tick, so a pair holds the level together with the stage
// that gave it.
std::vector<Step> run(SegmentEnvelope& env, int steps)
{
    std::vector<Step> out;
    for (int i = 0; i < steps; ++i)
    {
        const float level = env.tick();
        out.push_back({env.stage, level});
    }
    return out;
}

// The stages visited, each run of equal stages counted once.
std::vector<std::int32_t> stagesOf(const std::vector<Step>& steps)
{
    // Only neighbours are merged, so a stage that returns is listed again: a Loop restart inside
    // one run would read 0, 1, 2, 3, 5, 0. An empty record gives an empty list.
    std::vector<std::int32_t> stages;
    for (const auto& s : steps)
        if (stages.empty() || stages.back() != s.stage)
            stages.push_back(s.stage);
    return stages;
}

std::vector<float> levelsOf(const std::vector<Step>& steps)
{
    std::vector<float> levels;
    for (const auto& s : steps)
        levels.push_back(s.level);
    return levels;
}

} // namespace

TEST(SegmentEnvelope, CurveValuesFollowTheShapeAndCompressAboveOneHundredSteps)
{
    struct Case
    {
        std::int64_t length;
        float shape;
        float expected;
        const char* why;
    };
    // Lengths 100 and 101 pin both sides of the border: at 101 the result is about 0.7525 against
    // 0.75, so the curve does not jump there.
    const Case cases[] = {
        {100, 1.0f, 0.75f, "short segments take 1 - shape / 4 as they are"},
        {1000, 1.0f, 0.975f, "long segments compress the bend by 100 / length"},
        {101, 1.0f, 1.0f - (100.0f / 101.0f) * 0.25f, "the compression starts at 101 steps"},
        {50, 0.0f, 1.0f, "shape 0 is straight"},
        {100000, 0.0f, 1.0f, "shape 0 is straight at any length"},
        {100, -3.0f, 1.0f, "a shape below 0 counts as 0"},
        {100, 7.0f, 0.75f, "a shape above 1 counts as 1"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SegmentEnvelope::curveFor(c.length, c.shape), c.expected) << c.why;
}

TEST(SegmentEnvelope, DadsrRunsEveryStageThenHoldsTheSustainUntilRelease)
{
    auto env = makeEnvelope(SegmentEnvelope::DADSR);
    env.start();
    EXPECT_TRUE(env.gate);

    // The timed stages take 3 + 5 + 3 + 3 = 14 of the 20 steps; the other 6 show the sustain
    // holding.
    const auto held = run(env, 20);
    EXPECT_EQ(stagesOf(held), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    // Each segment of N steps occupies N + 1 steps, its first repeating the previous end.
    const std::vector<float> expected = {0,     0,      0,               // delay 2
                                         0,     0.25f,  0.5f,  0.75f, 1, // attack 4
                                         1,     0.75f,  0.5f,            // decay 1 to 0.5
                                         0.5f,  0.375f, 0.25f,           // decay 2 to the sustain
                                         0.25f, 0.25f,  0.25f, 0.25f, 0.25f, 0.25f};
    EXPECT_EQ(levelsOf(held), expected);

    env.sustainLevel = 0.9f;
    EXPECT_EQ(env.tick(), 0.25f) << "the held level does not follow a later sustain change";

    env.release();
    EXPECT_FALSE(env.gate);
    // From the held 0.25 the release falls by 0.25 / 4 = 0.0625 a step. It is over after five
    // ticks, and the three ticks that follow stay at 0 and still report stage 5.
    const auto released = run(env, 8);
    EXPECT_EQ(levelsOf(released), (std::vector<float>{0.25f, 0.1875f, 0.125f, 0.0625f, 0, 0, 0, 0}));
    EXPECT_EQ(stagesOf(released), (std::vector<std::int32_t>{5}));
}

TEST(SegmentEnvelope, LoopRestartsWhileTheKeyIsHeldAndReleasesAtOnceAfterNoteOff)
{
    auto env = makeEnvelope(SegmentEnvelope::Loop);
    env.start();

    // One pass: delay 3, attack 5, decay 1 3, decay 2 3, release 5 steps.
    const auto firstPass = run(env, 19);
    // Stage 4 is absent: Loop goes from decay 2 straight into the release without waiting for a
    // note-off. The 19th step is the last of that release, so the next tick opens a new pass.
    EXPECT_EQ(stagesOf(firstPass), (std::vector<std::int32_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(firstPass.back().level, 0.0f);

    const auto secondPass = run(env, 19);
    EXPECT_EQ(secondPass.front().stage, SegmentEnvelope::DelayStage) << "the key is held, so the loop restarts";
    EXPECT_EQ(stagesOf(secondPass), (std::vector<std::int32_t>{0, 1, 2, 3, 5}));

    // Note-off in the middle of the next attack: the release replaces it at once.
    run(env, 5);
    // Three delay steps and two attack steps have passed, so the level is 0.25. The 40 ticks after
    // the note-off are more than two passes of 19, long enough for a wrong restart to show as
    // stage 0.
    ASSERT_EQ(env.stage, SegmentEnvelope::AttackStage);
    const float levelAtNoteOff = env.level;
    env.release();
    const auto after = run(env, 40);
    EXPECT_EQ(after.front().level, levelAtNoteOff) << "the release starts from the level reached";
    EXPECT_EQ(stagesOf(after), (std::vector<std::int32_t>{5})) << "no restart after note-off";
    EXPECT_EQ(after.back().level, 0.0f);
}

TEST(SegmentEnvelope, OneShotIgnoresNoteOffButNotAForcedFade)
{
    auto env = makeEnvelope(SegmentEnvelope::OneShot);
    env.start();
    run(env, 4);
    env.release();
    EXPECT_FALSE(env.gate);
    EXPECT_EQ(env.stage, SegmentEnvelope::AttackStage) << "note-off only clears the gate";

    // What is left is 4 attack steps, 3 + 3 for the decays and 5 for the release, 15 in all, so
    // half of these 30 ticks also check that the end is held.
    const auto rest = run(env, 30);
    EXPECT_EQ(stagesOf(rest), (std::vector<std::int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(rest.back().level, 0.0f);

    env.start();
    run(env, 5);
    ASSERT_GT(env.level, 0.0f);
    // The stage changes in the call itself, before any tick, and the length given here replaces
    // releaseLength: from 0.25 over 2 steps the levels are 0.25, 0.125 and 0.
    env.releaseOver(2);
    EXPECT_EQ(env.stage, SegmentEnvelope::ReleaseStage);
    const auto fade = run(env, 3);
    EXPECT_EQ(fade.back().level, 0.0f) << "the forced fade acts in every mode";
}

TEST(SegmentEnvelope, ZeroLengthsJumpToTheirTargets)
{
    SegmentEnvelope env;
    // Delay and attack lengths are left alone, so this test relies on their defaults being 0.
    env.decay1Length = 3;
    env.decay1Level = 0.4f;
    env.start();
    EXPECT_EQ(env.tick(), 1.0f) << "no delay and no attack: the first step is already at 1";
    EXPECT_FLOAT_EQ(env.tick(), 1.0f) << "the next step enters decay 1, starting where the attack ended";
    EXPECT_EQ(env.stage, SegmentEnvelope::Decay1Stage);

    env.releaseLength = 0;
    // No tick runs between this call and the check, so release itself has to write the 0.
    env.release();
    EXPECT_EQ(env.level, 0.0f) << "a release of length 0 drops to 0 at once";
    env.releaseOver(0);
    EXPECT_EQ(env.level, 0.0f);
}

TEST(SegmentEnvelope, ABentSegmentApproachesFasterAndStillLandsOnItsTarget)
{
    SegmentEnvelope env;
    env.attackLength = 200;
    env.attackCurve = SegmentEnvelope::curveFor(200, 1.0f);
    env.decay1Level = 1.0f;
    env.decay1Length = 10;
    env.start();

    // A segment of 200 steps takes 201 ticks, so index 100 is its exact middle and index 200 its
    // landing. The curve value here is 1 - (100 / 200) * 0.25 = 0.875.
    const auto attack = run(env, 201);
    EXPECT_EQ(attack.front().level, 0.0f);
    EXPECT_GT(attack[100].level, 0.5f) << "a bent attack is above the straight line half-way";
    for (std::size_t i = 1; i < attack.size(); ++i)
        EXPECT_GE(attack[i].level, attack[i - 1].level);
    EXPECT_FLOAT_EQ(attack.back().level, 1.0f);
    EXPECT_EQ(attack.back().stage, SegmentEnvelope::AttackStage);
}

TEST(SegmentEnvelope, ARetriggerRestartsFromZero)
{
    auto env = makeEnvelope(SegmentEnvelope::DADSR);
    env.start();
    // Delay and attack take 8 steps, decay 1 takes 3, and the 12th opens decay 2 at 0.5, so a
    // restart that kept the old level would show.
    run(env, 12);
    ASSERT_GT(env.level, 0.0f);
    env.start();
    EXPECT_EQ(env.stage, SegmentEnvelope::DelayStage);
    EXPECT_EQ(env.tick(), 0.0f);
}

TEST(SegmentEnvelope, AnIdledEnvelopeStaysAtZeroAndThenPlaysAsAFreshOne)
{
    for (const std::int32_t mode : {SegmentEnvelope::DADSR, SegmentEnvelope::Loop, SegmentEnvelope::OneShot})
    {
        SCOPED_TRACE(mode);
        auto fresh = makeEnvelope(mode);
        // The envelope that never started is idled too, so both reach start through the same call
        // and differ only in their past.
        fresh.idle();
        auto used = makeEnvelope(mode);
        used.start();
        run(used, 7); // in decay 1, a bent or straight segment half run
        used.idle();
        EXPECT_FALSE(used.gate);
        // 80 ticks cover more than four Loop passes of 19, so a loop that started again by itself
        // would be seen.
        for (const Step& step : run(used, 80))
            EXPECT_EQ(step.level, 0.0f);
        fresh.start();
        used.start();
        // One step more than a Loop pass, so the restart is compared as well.
        const std::vector<Step> expected = run(fresh, 20);
        const std::vector<Step> got = run(used, 20);
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(got[i].stage, expected[i].stage) << i;
            EXPECT_EQ(got[i].level, expected[i].level) << i;
        }
    }
}
