// The shared envelope block and the per-voice envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsplib/patch/synth/Envelope.h"
#include "dsplib/patch/synth/EnvelopeParams.h"
#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using P = EnvelopeParams;

namespace {

/** A block on a clock of 1000 ticks a second: a stage time x lasts seconds(x) x 1000 ticks. */
struct EnvelopeFixture : ::testing::Test
{
    EnvelopeParams params;
    Envelope envelope;

    void SetUp() override { params.setControlRate(1000.0f); }

    /** Ticks until the envelope leaves stage s (at most limit). */
    int ticksIn(std::int32_t s, int limit = 1000000)
    {
        // The tick that leaves the stage is counted as well, which is why callers allow a
        // difference of one tick. The limit is needed for the sustain stage, which doesn't end
        // without a release.
        int n = 0;
        while (envelope.getStage() == s && n < limit)
        {
            envelope.tick();
            ++n;
        }
        return n;
    }
};

} // namespace

TEST(EnvelopeParams, EachParameterStoresItsMappedValueAndBumpsTheCounter)
{
    struct Case
    {
        std::int32_t index;
        float x;
        float stored;
        const char* reason;
    };
    // Worked through: the initial level 0.5 is stored as 0.5 x 0.5 = 0.25, a velocity amount of
    // 0.25 as 1 - 2 x 0.25 = 0.5, and a slope of 0.25, which lies 0.25 from the lower end, as the
    // time 0.5. The curve at 1.0 gives trunc(5.9) = 5.
    const Case cases[] = {
        {P::InitLevel, 0.5f, 0.25f, "levels are squared"},
        {P::Attack, 0.3f, 0.3f, "times are kept normalised"},
        {P::AttackVel, 0.25f, 0.5f, "velocity amounts are 1 - 2x"},
        {P::ReleaseVel, 0.25f, 0.5f, "(0.5 - x) 2"},
        {P::SustainLevel, 0.5f, 0.5f, "the sustain level is not squared"},
        {P::VelSens, 0.5f, -2.7631f, "the sensitivity's exponent"},
        {P::VelCurve, 1.0f, 5.0f, "trunc(5.9 x): dB"},
        {P::Sync, 0.5f, 1.0f, "on from 0.5"},
        {P::FastRelease, 0.4f, 0.2f, "half the time"},
        {P::SustainSlope, 0.25f, 0.5f, "a slope time of twice the distance from the nearer end"},
        {P::SustainSlope, 0.5f, 0.0f, "no slope in the centre"},
        {22, 0.7f, 0.7f, "an index without a setting"},
    };
    for (const Case& c : cases)
    {
        // A fresh block for each case, so that no earlier setting or count carries over.
        EnvelopeParams params;
        const auto before = params.changeCounter;
        EXPECT_NEAR(params.setParameter(c.index, c.x), c.stored, 1e-4f) << c.reason;
        // The counter goes up by one on any call, even for index 22, which has no setting behind
        // it.
        EXPECT_EQ(params.changeCounter, before + 1) << c.reason;
    }
    EnvelopeParams params;
    params.setParameter(P::VelSens, 0.5f);
    // The stored exponent is turned into a factor here: exp(-2.7631) is about 0.063.
    EXPECT_NEAR(params.velocityFloor, std::exp(-2.7631f), 1e-6f);
    params.setParameter(P::SustainSlope, 0.75f);
    EXPECT_EQ(params.stages[P::SustainStage].level, 1.0f) << "above the centre the slope rises";
    params.setParameter(P::SustainSlope, 0.495f);
    // -1 lies outside the range of levels, so it can mark the absence of a slope without being
    // taken for a target.
    EXPECT_EQ(params.stages[P::SustainStage].level, -1.0f) << "0.49 .. 0.51 is no slope";
}

TEST_F(EnvelopeFixture, VelocitySensitivityZeroGivesFullScaleOnEveryCurve)
{
    params.setParameter(P::VelSens, 0.0f);
    for (int curve = P::Inverse; curve <= P::Decibels; ++curve)
    {
        // Written straight into the field, so the loop can step through the curve numbers without
        // finding a normalised value for each of them. Velocity 0 is among the cases because it
        // would show a leftover sensitivity most clearly.
        params.velocityCurve = curve;
        for (const float velocity : {0.0f, 0.3f, 1.0f})
        {
            envelope.start(&params, velocity, 0.0f);
            EXPECT_FLOAT_EQ(envelope.getVelocityScale(), 1.0f) << "curve " << curve << ", velocity " << velocity;
        }
    }
}

TEST_F(EnvelopeFixture, AnAttackOfZeroCompletesInOneTick)
{
    params.setParameter(P::Attack, 0.0f);
    EXPECT_FLOAT_EQ(envelope.start(&params, 1.0f, 0.0f), 1.0f) << "the first output is the peak";
    // The output is at the peak already, but the stage changes in tick and not in start.
    EXPECT_EQ(envelope.getStage(), P::AttackStage);
    envelope.tick();
    EXPECT_EQ(envelope.getStage(), P::DecayStage) << "and a hold of 0 is skipped";
}

TEST_F(EnvelopeFixture, EachStageLastsItsTimeOnTheControlClock)
{
    // In the lower half of the control a time is 4 x x seconds with a maximum of 100 s: 0.5 gives
    // 1 s, 0.25 gives 0.25 s and 0.1 gives 0.04 s, so 1000, 250 and 40 ticks on this clock.
    params.setParameter(P::Attack, 0.5f); // 1 s
    params.setParameter(P::Hold, 0.25f);  // 0.25 s
    params.setParameter(P::Decay, 0.1f);  // 0.04 s
    params.setParameter(P::SustainLevel, 0.5f);
    envelope.start(&params, 1.0f, 0.0f);
    EXPECT_NEAR(ticksIn(P::AttackStage), 1000, 1);
    EXPECT_NEAR(envelope.output(), 1.0f, 1e-3f);
    EXPECT_NEAR(ticksIn(P::HoldStage), 250, 1);
    EXPECT_NEAR(ticksIn(P::DecayStage), 40, 1);
    EXPECT_EQ(envelope.getStage(), P::SustainStage);
    // The block stores 0.5 unsquared; the squaring happens on the way to the output, 0.5 x 0.5 =
    // 0.25.
    EXPECT_NEAR(envelope.output(), 0.25f, 1e-3f) << "the sustain level squared";
    // The limit of 5000 ends the count here, as the stage itself has no end.
    EXPECT_EQ(ticksIn(P::SustainStage, 5000), 5000) << "held until release";
    envelope.release(false);
    EXPECT_EQ(envelope.getGate(), 0.0f);
    EXPECT_NEAR(ticksIn(P::ReleaseStage), 40, 1) << "release 0.1: 40 ms";
    // The normal release is followed by the fast one. With the level already at 0 that has nothing
    // left to do, so no further ticks are needed.
    EXPECT_TRUE(envelope.isFinished()) << "the fast release finds the level at 0";
}

TEST_F(EnvelopeFixture, EveryCurveReachesItsTargetInExactlyItsTicks)
{
    params.setParameter(P::Attack, 0.25f); // 250 ticks
    for (const float curve : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f})
    {
        params.setParameter(P::AttackCurve, curve);
        // The same envelope is started again for each curve, so start must also reset what the
        // previous round left behind.
        envelope.start(&params, 1.0f, 0.0f);
        float previous = envelope.output();
        // One tick fewer than the 250 of the stage: the output may not fall on the way, and the
        // stage may not end early.
        for (int i = 0; i < 249; ++i)
        {
            const float out = envelope.tick();
            EXPECT_GE(out, previous) << "curve " << curve << ", tick " << i;
            previous = out;
        }
        EXPECT_EQ(envelope.getStage(), P::AttackStage) << curve;
        // Two ticks take the count to 251, one past the nominal length, which leaves room for
        // rounding in the summed steps.
        envelope.tick();
        envelope.tick();
        EXPECT_NE(envelope.getStage(), P::AttackStage) << curve;
    }
}

TEST_F(EnvelopeFixture, ReleaseAtLevelZeroFinishesAtOnce)
{
    // With the attack level at 0 the envelope starts at zero, so there is nothing to fade and the
    // release doesn't wait out its 40 ticks.
    params.setParameter(P::AttackLevel, 0.0f);
    params.setParameter(P::SustainLevel, 0.0f);
    envelope.start(&params, 1.0f, 0.0f);
    envelope.release(false);
    EXPECT_TRUE(envelope.isFinished());
    EXPECT_EQ(envelope.tick(), 0.0f);
}

TEST_F(EnvelopeFixture, TheSustainSlopeHoldsFallsOrRises)
{
    struct Case
    {
        float slope;
        float end;
        int ticks;
        const char* reason;
    };
    // Slopes of 0.25 and 0.75 both lie 0.25 from their nearer end, so both get the time 0.5, which
    // is 1000 ticks. The start is 0.5 squared = 0.25, which the centre case keeps.
    const Case cases[] = {
        {0.5f, 0.25f, 0, "the centre keeps the sustain level"},
        {0.25f, 0.0f, 1000, "falls to 0 over the time of 0.5 (1 s)"},
        {0.75f, 1.0f, 1000, "rises to 1 over the same time"},
    };
    for (const Case& c : cases)
    {
        EnvelopeParams block;
        block.setControlRate(1000.0f);
        block.setParameter(P::Attack, 0.0f);
        block.setParameter(P::Decay, 0.0f);
        block.setParameter(P::SustainLevel, 0.5f);
        block.setParameter(P::SustainSlope, c.slope);
        block.setParameter(P::SustainSlopeCurve, 0.5f); // linear, so the end is reached on time
        Envelope e;
        e.start(&block, 1.0f, 0.0f);
        // With attack and decay at 0, three ticks are enough to reach the sustain. The bound keeps
        // a stuck envelope from hanging the test.
        for (int i = 0; i < 3 && e.getStage() != P::SustainStage; ++i)
            e.tick();
        ASSERT_EQ(e.getStage(), P::SustainStage) << c.reason;
        int ticks = 0;
        // The condition itself ticks, and the tick that arrives at the end isn't counted, so the
        // centre case yields 0. The tolerance of 2 below covers this.
        while (ticks < 3000 && std::fabs(e.tick() - c.end) > 1e-4f)
            ++ticks;
        EXPECT_NEAR(ticks, c.ticks, 2) << c.reason;
        // Runs on past the end to show that the level stays at its target and that finishing the
        // slope doesn't leave the sustain stage.
        for (int i = 0; i < 100; ++i)
            e.tick();
        EXPECT_NEAR(e.output(), c.end, 1e-4f) << c.reason;
        EXPECT_EQ(e.getStage(), P::SustainStage) << c.reason;
    }
}

TEST_F(EnvelopeFixture, AOneShotReleasesAfterTheDecayAndOnlyAFastReleaseShortensIt)
{
    params.setParameter(P::Attack, 0.1f);
    params.setParameter(P::Decay, 0.1f);
    params.setParameter(P::SustainLevel, 0.8f);
    params.setParameter(P::Release, 0.5f);
    envelope.start(&params, 1.0f, 0.0f);
    // Marks the running envelope as a one-shot, so it has to come after start. From then on a
    // normal release has no effect, and the decay leads into the release stage.
    envelope.markReleased();
    envelope.release(false);
    EXPECT_EQ(envelope.getStage(), P::AttackStage) << "a normal release is ignored";
    // Called here for its side effect of running the stage to its end; the count isn't needed.
    ticksIn(P::AttackStage);
    ticksIn(P::DecayStage);
    EXPECT_EQ(envelope.getStage(), P::ReleaseStage) << "no sustain for a one-shot";
    envelope.release(true);
    EXPECT_EQ(envelope.getStage(), P::FastReleaseStage);
    // 4 x 0.05 x 0.05 = 0.01 s, so 10 ticks, against the 1000 of the normal release it cuts short.
    EXPECT_NEAR(ticksIn(P::FastReleaseStage), 1000.0f * Q7EnvelopeTime::seconds(0.05f, 100.0f), 1.0f)
        << "the fast release's own time, 10 ms";
    EXPECT_TRUE(envelope.isFinished());
}

TEST_F(EnvelopeFixture, ARefreshMovesARunningDecayWithoutAJump)
{
    params.setParameter(P::Decay, 0.5f);
    params.setParameter(P::SustainLevel, 0.0f);
    envelope.start(&params, 1.0f, 0.0f);
    envelope.tick();
    for (int i = 0; i < 300; ++i)
        envelope.tick();
    ASSERT_EQ(envelope.getStage(), P::DecayStage);
    const float before = envelope.output();
    params.setParameter(P::SustainLevel, 1.0f);
    // The changed block doesn't reach a running envelope until it is refreshed. The new target is
    // taken up from the present level, since jumping there would be heard as a click.
    envelope.refresh();
    EXPECT_FLOAT_EQ(envelope.output(), before) << "the level stays where it is";
    EXPECT_FLOAT_EQ(envelope.getTarget(), 1.0f) << "and heads for the new sustain";
    const float after = envelope.tick();
    // The decay setting of 0.5 lasts 1000 ticks, so a single tick may cover no more than a small
    // part of the way to the new target.
    EXPECT_NEAR(after, before, 0.01f);

    const int counter = params.changeCounter;
    envelope.refresh();
    // The block is shared between voices, so a refresh reads the counter and must leave it as it
    // is.
    EXPECT_EQ(params.changeCounter, counter);
    const float unchanged = envelope.getIncrement();
    envelope.refresh(true);
    EXPECT_EQ(envelope.getIncrement(), unchanged) << "a forced refresh recomputes the same step";
}

TEST_F(EnvelopeFixture, TheDelayHoldsTheOutputAtZero)
{
    // The delay has a scale of its own: 0.5 means 1 s for an attack but 0.05 s here, a twentieth
    // of it.
    params.setParameter(P::Delay, 0.5f); // 0.05 s: 50 ticks and a hair
    params.setParameter(P::Attack, 0.0f);
    envelope.start(&params, 1.0f, 0.0f);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(envelope.tick(), 0.0f) << i;
    // One spare tick for the fraction by which the delay exceeds 50 ticks. After it the attack of
    // 0 brings the output up at once.
    envelope.tick();
    EXPECT_GT(envelope.tick(), 0.5f);
}

TEST_F(EnvelopeFixture, TicksRefreshesAndReleasesAllocateNothing)
{
    // Created before start, so that starting a voice is counted along with everything that
    // follows.
    TestSupport::AllocationCounter counter;
    envelope.start(&params, 0.7f, 0.2f);
    for (int i = 0; i < 5000; ++i)
    {
        envelope.tick();
        if (i % 100 == 0)
        {
            // Every hundredth tick takes the next of the settings 0, 0.1, 0.2, 0.3 and 0.4 in
            // turn, so refreshes meet the envelope at different points.
            params.setParameter(P::Decay, 0.001f * static_cast<float>(i % 500));
            envelope.refresh();
        }
    }
    envelope.release(false);
    envelope.release(true);
    EXPECT_EQ(counter.allocations(), 0u);
}
