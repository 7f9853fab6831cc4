/*
 * Plays, records, saves and reloads a 512-step curve that runs as a global modulator, and checks
 * the position, value and rate of its voice. Parameters and settings go in through the curve, and
 * a control tick carries parameter changes to the voice, so the number of ticks between a change
 * and a check is part of each expectation. The fixture draws a ramp, which turns the output value
 * into a reading of the playhead. Periods are worked out at 44100 samples per second, while
 * recording runs on a clock that the tests move by hand.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "modules/modulators/ZntFreedrawCurve.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <string>

using Znt::ZntFreedrawCurve;
using CurveVoice = Znt::ZntFreedrawCurve::FreeDrawVoice;

namespace {

// "Speed x" values of three of its nine steps.
constexpr float speedTimesOne = 0.5f;
// The nine steps lie 1/8 apart, so 3/8, 4/8 and 5/8 are neighbours: /2, x1 and x2.
constexpr float speedTimesTwo = 0.625f;
constexpr float speedHalf = 0.375f;

// A freedraw curve running globally in the family's fixture, its voice, and a ramp
// drawn into it (step i holds i / 511) so that the output tells where it reads.
class FreedrawCurveTest : public ModulatorTests::ModulatorFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the curve is made and its voice looked up with the
        // base's helpers.
        ModulatorFixture::SetUp();
        curve = make<ZntFreedrawCurve>("Curve", 1);
        voice = voiceOf<CurveVoice>(*curve);
        ASSERT_NE(voice, nullptr);
        for (int i = 0; i < 512; ++i)
            curve->setStepValue(i, static_cast<float>(i) / 511.0f);
    }

    void TearDown() override
    {
        // The curve goes before the base fixture it was made in. The voice pointer does not own
        // its voice and must not be used after this.
        curve.reset();
        ModulatorFixture::TearDown();
    }

    /** Sets a parameter and runs the tick that delivers it to the voice. */
    void set(int index, float value)
    {
        // The tick also advances a running playhead, so each call costs one step of playback.
        // Tests that count ticks call setParameter directly and tick themselves.
        curve->setParameter(index, value);
        curve->controlBlockTick();
    }

    void settings(const std::string& json)
    {
        // A failed assertion here leaves only this helper, not the calling test. The voices are
        // told separately, without a tick, so effects of the settings can be checked at once.
        ASSERT_TRUE(curve->getSettings()->setState(json));
        curve->notifyVoicesSettingsChanged();
    }

    /** Steps a free-running voice advances per control tick at period seconds. */
    double stepsPerTick(double period) const
    {
        // Block length over period gives the cycles per tick, capped at half a cycle, and 512
        // steps make a cycle. At 2.5375 s a cycle is 111903.75 samples long. For very short
        // periods the cap gives 0.5 x 512 = 256 steps.
        return std::min(static_cast<double>(project.controlBlockSize) / (44100.0 * period), 0.5) * 512.0;
    }

    Znt::Testing::Owned<ZntFreedrawCurve> curve;
    CurveVoice* voice = nullptr;
};

} // namespace

TEST_F(FreedrawCurveTest, TimeLoopAndSpeedShowTheirTexts)
{
    struct Case
    {
        const char* settings;
        int index;
        float value;
        const char* text;
        const char* why;
    };
    // Time 0 is the fast end, 1 / maxFreq, and Time 1 the slow end, 1 / minFreq. Between them the
    // value is squared: 0.5 gives 0.25 of the range. A maxFreq of 66.666667 makes the fast end 1 /
    // 66.666667 s = 15.0 ms.
    const Case cases[] = {
        {"{}", ZntFreedrawCurve::Time, 0.5f, "2.54 s", "0.05 + 9.95 x 0.25 = 2.5375 s with the default range"},
        {R"({"maxFreq": 66.666667})", ZntFreedrawCurve::Time, 0.0f, "15.0 ms", "below 20 ms one decimal"},
        {R"({"maxFreq": 2.0})", ZntFreedrawCurve::Time, 0.0f, "500 ms", "below a second whole milliseconds"},
        {R"({"minFreq": 1.0})", ZntFreedrawCurve::Time, 1.0f, "1.00 s", "the slow end is 1 / minFreq"},
        {"{}", ZntFreedrawCurve::Loop, 0.0f, "OFF", "the first loop mode"},
        {"{}", ZntFreedrawCurve::Loop, 0.4f, "Playthrough", "int(0.4 x 3 + 0.5) = 1"},
        {"{}", ZntFreedrawCurve::Loop, 0.7f, "Forward", "int(0.7 x 3 + 0.5) = 2"},
        {"{}", ZntFreedrawCurve::Loop, 1.0f, "PingPong", "the last loop mode"},
        {"{}", ZntFreedrawCurve::SpeedX, speedTimesTwo, "x2", "the rate multiplier's label"},
        {"{}", ZntFreedrawCurve::Phase, 0.25f, "25 %", "the plain percentage"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        settings(c.settings);
        // The value is handed over for display only; the parameter itself is not set. The settings
        // do have to be in place, since they fix the range behind the text.
        EXPECT_EQ(curve->getParameterDisplay(c.index, c.value), c.text);
    }
}

TEST_F(FreedrawCurveTest, ThePlayheadAdvancesOnePeriodPerCycleAtMostHalfATablePerTick)
{
    struct Case
    {
        float time;
        float speed;
        double steps;
        const char* why;
    };
    // Speed scales the period, so x2 passes half the period and moves twice as far per tick. The
    // last case takes the highest speed step, where the cap decides and not the period.
    const Case cases[] = {
        {0.5f, speedTimesOne, stepsPerTick(2.5375), "the default period of 2.5375 s"},
        {0.5f, speedTimesTwo, stepsPerTick(2.5375 * 0.5), "x2 halves the period"},
        {0.5f, speedHalf, stepsPerTick(2.5375 * 2.0), "/2 doubles it"},
        {0.0f, 1.0f, 256.0, "1 ms / 16 would be 11 cycles a tick: clamped to half a cycle"},
    };
    // Each pass ends by dropping Retrigger to 0, so the next pass again delivers a change to 1 and
    // restarts from step 0.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        settings(c.time == 0.0f ? R"({"maxFreq": 1000.0})" : "{}");
        set(ZntFreedrawCurve::Time, c.time);
        set(ZntFreedrawCurve::SpeedX, c.speed);
        // The tick that delivers the retrigger restarts at step 0 and then advances once.
        set(ZntFreedrawCurve::Retrigger, 1.0f);
        EXPECT_NEAR(voice->getPosition(), c.steps, 1e-6);
        // The ramp divides by 511 but the playhead output by 512. At step 256 the value is
        // therefore 256 / 511 = 0.50098, while output 1 is exactly 0.5.
        EXPECT_NEAR(voice->getValue(), static_cast<float>(c.steps / 511.0), 1e-4) << "the output reads the ramp there";
        EXPECT_NEAR(voice->getOutputValue(1), static_cast<float>(c.steps / 512.0), 1e-6) << "output 1 is the playhead";
        set(ZntFreedrawCurve::Retrigger, 0.0f);
    }
}

TEST_F(FreedrawCurveTest, EachLoopModeEndsOrTurnsAsItsNameSays)
{
    // Time 0 now means a period of 1 ms, short enough for the cap of half a table per tick.
    settings(R"({"maxFreq": 1000.0})");
    set(ZntFreedrawCurve::Time, 0.0f);
    set(ZntFreedrawCurve::SpeedX, 1.0f); // 256 steps a tick: the end comes on the second tick
    struct Case
    {
        float loop;
        bool stopped;
        double position;
        float rateSign;
        const char* why;
    };
    // Loop selects a mode by int(value x 3 + 0.5), so thirds hit the four modes exactly. PingPong
    // has to stay last, because the check after the loop needs a voice that is running backwards.
    const Case cases[] = {
        {0.0f, true, 0.0, 1.0f, "OFF plays once, then holds the last step with the playhead at 0"},
        {1.0f / 3.0f, true, 0.0, 1.0f, "Playthrough too"},
        {2.0f / 3.0f, false, 0.0, 1.0f, "Forward wraps to the start"},
        {1.0f, false, 511.0, -1.0f, "PingPong sits on the last step and turns back"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Both changes are set without a tick, so that the single tick below delivers them
        // together. Using the set helper would spend an extra tick and move the end.
        curve->setParameter(ZntFreedrawCurve::Loop, c.loop);
        curve->setParameter(ZntFreedrawCurve::Retrigger, 1.0f);
        curve->controlBlockTick(); // restarted, at step 256
        curve->controlBlockTick(); // the end
        EXPECT_EQ(voice->isStopped(), c.stopped);
        // Exact comparison works here because the capped advance of 256 steps has no rounding
        // error.
        EXPECT_EQ(voice->getPosition(), c.position);
        EXPECT_EQ(std::signbit(voice->getRate()), c.rateSign < 0.0f);
        if (c.stopped)
        {
            // A stopped curve holds the last step although its playhead reads 0, so value and
            // output 1 disagree on purpose: 1.0 against 0.0 on this ramp.
            EXPECT_EQ(voice->getValue(), curve->getStepValue(511));
            EXPECT_EQ(voice->getOutputValue(1), 0.0f);
        }
        set(ZntFreedrawCurve::Retrigger, 0.0f);
    }

    // Leaving ping-pong while it runs backwards restores a forward rate.
    set(ZntFreedrawCurve::Loop, 2.0f / 3.0f);
    EXPECT_GT(voice->getRate(), 0.0f);
}

TEST_F(FreedrawCurveTest, AFallingGateStopsOffButNeverCutsAPlaythroughShort)
{
    set(ZntFreedrawCurve::Loop, 0.0f);
    set(ZntFreedrawCurve::Retrigger, 0.7f);
    // The gate is open above 0.5: 0.7 starts the curve and 0.2 lets it go.
    EXPECT_FALSE(voice->isStopped());
    set(ZntFreedrawCurve::Retrigger, 0.2f);
    EXPECT_TRUE(voice->isStopped()) << "OFF releases with the gate";

    set(ZntFreedrawCurve::Loop, 1.0f / 3.0f);
    set(ZntFreedrawCurve::Retrigger, 0.8f);
    // This tick makes two advances since the restart. The change to 0.9 restarts and advances
    // once, so the position must come out lower than before.
    curve->controlBlockTick();
    const double moved = voice->getPosition();
    EXPECT_GT(moved, 0.0);
    set(ZntFreedrawCurve::Retrigger, 0.9f);
    EXPECT_LT(voice->getPosition(), moved) << "every change above 0.5 restarts, not only a rising edge";
    set(ZntFreedrawCurve::Retrigger, 0.2f);
    EXPECT_FALSE(voice->isStopped()) << "a play-through ignores the fall";
}

TEST_F(FreedrawCurveTest, InSlaveModeThePhaseDrivesThePlayhead)
{
    set(ZntFreedrawCurve::SlaveMode, 1.0f);
    struct Case
    {
        float phase;
        float speed;
        double position;
        const char* why;
    };
    // The position is phase x period factor x 512. For 0.75 at /2 that is 0.75 x 2 x 512 = 768,
    // which wraps to 256.
    const Case cases[] = {
        {0.25f, speedTimesOne, 128.0, "a quarter of the table at x1"},
        {0.25f, speedTimesTwo, 64.0, "x2 halves the period factor: half as far"},
        {0.25f, speedHalf, 256.0, "/2 doubles it"},
        {0.75f, speedHalf, 256.0, "1.5 tables wrap to half of one"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        set(ZntFreedrawCurve::SpeedX, c.speed);
        set(ZntFreedrawCurve::Phase, c.phase);
        // A further tick leaves the position where Phase puts it: in slave mode nothing adds up
        // from tick to tick.
        curve->controlBlockTick();
        EXPECT_TRUE(voice->isSlave());
        EXPECT_NEAR(voice->getPosition(), c.position, 1e-9);
        EXPECT_NEAR(voice->getValue(), curve->getSteps().read(c.position), 1e-6);
    }

    // Synced, the phase spans the beats of the division "Time" selects (it is divided by the
    // division's ratio of cycles per beat).
    set(Znt::ZntPlugin::TempoSync, 1.0f);
    set(ZntFreedrawCurve::SpeedX, speedTimesOne);
    set(ZntFreedrawCurve::Phase, 0.25f);
    for (float time : {0.2f, 0.5f, 0.8f})
    {
        SCOPED_TRACE(time);
        set(ZntFreedrawCurve::Time, time);
        const double beats = curve->tempoSyncDivisionFromNormalized(time);
        ASSERT_GT(beats, 0.0);
        double expected = 0.25 * beats * 512.0;
        // Only positions beyond 512 wrap, so a result of exactly 512 stays. With 5 beats, 0.25 x 5
        // x 512 = 640 becomes 128; with 4 beats it is 512 and is kept.
        while (expected > 512.0)
            expected -= 512.0;
        EXPECT_NEAR(voice->getPosition(), expected, 1e-6);
    }
}

TEST_F(FreedrawCurveTest, ARecordingTakeDrawsStraightLinesAndEndsItselfAtTheLastStep)
{
    double now = 1000.0;
    // The clock counts milliseconds and reads the local variable by reference, so adding to it is
    // all it takes to let time pass.
    curve->setRecordingClock([&now] { return now; });
    // Without this the ramp would still be in the table, and steps the take has not reached would
    // not read 0.
    curve->clear();
    // At the default period of 2.5375 s a step lasts 2537.5 / 511 ms.
    const double step = 2537.5 / 511.0;
    const std::int32_t versionBefore = curve->getDataVersion();

    curve->setParameter(ZntFreedrawCurve::Record, 1.0f);
    EXPECT_TRUE(curve->isRecordArmed());
    // A take counts time from its first input. Measured from zero, the clock's 1000 ms would
    // already be step 201, yet the value lands on step 0.
    curve->setParameter(ZntFreedrawCurve::Input, 0.2f);
    EXPECT_EQ(curve->getStepValue(0), 0.2f) << "the first input of a take writes step 0";
    EXPECT_FALSE(curve->isRecordArmed());

    // 10.5 steps end inside step 10, clear of any rounding at a step boundary. The line rises from
    // 0.2 to 0.7 in ten steps of 0.05, so step 4 holds 0.4.
    now += 10.5 * step;
    curve->setParameter(ZntFreedrawCurve::Input, 0.7f);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(curve->getStepValue(i), 0.2f + 0.05f * static_cast<float>(i), 1e-5f) << i;
    EXPECT_EQ(curve->getStepValue(11), 0.0f) << "the fraction of a step is not drawn";
    EXPECT_GT(curve->getDataVersion(), versionBefore) << "displays redraw";

    // The take is now 10.9 steps old, which is still step 10.
    now += 0.4 * step;
    curve->setParameter(ZntFreedrawCurve::Input, 0.9f);
    EXPECT_EQ(curve->getStepValue(10), 0.9f) << "within the same step the input replaces it";

    // Far past the end, the line stops at step 511. It falls from 0.9 to 0.5 over 501 steps, and
    // step 261 is 251 of them along: 0.9 - 0.2004 = 0.6996.
    now += 10000.0 * step;
    curve->setParameter(ZntFreedrawCurve::Input, 0.5f);
    EXPECT_EQ(curve->getParameter(ZntFreedrawCurve::Record), 0.0f) << "the take stops by itself";
    EXPECT_NEAR(curve->getStepValue(511), 0.5f, 1e-5f);
    EXPECT_NEAR(curve->getStepValue(261), 0.9f - 0.4f * 251.0f / 501.0f, 1e-4f) << "a line from step 10 to 511";

    now += 20.0 * step;
    curve->setParameter(ZntFreedrawCurve::Input, 0.0f);
    EXPECT_NEAR(curve->getStepValue(511), 0.5f, 1e-5f) << "nothing is recorded once the take ended";
}

TEST_F(FreedrawCurveTest, RecordingOnlyRunsWhileRecordIsExactlyOne)
{
    double now = 0.0;
    curve->setRecordingClock([&now] { return now; });
    curve->clear();
    curve->setParameter(ZntFreedrawCurve::Record, 0.999f);
    curve->setParameter(ZntFreedrawCurve::Input, 0.6f);
    EXPECT_EQ(curve->getStepValue(0), 0.0f);
    curve->setParameter(ZntFreedrawCurve::Record, 1.0f);
    // Created after arming, so that only the two inputs are counted. The second comes 1000 ms
    // later and draws a line over about 200 steps, all without allocating.
    TestSupport::AllocationCounter counter;
    curve->setParameter(ZntFreedrawCurve::Input, 0.6f);
    now += 1000.0;
    curve->setParameter(ZntFreedrawCurve::Input, 0.1f);
    EXPECT_EQ(counter.allocations(), 0u) << "hosts automate Input on the audio thread";
    EXPECT_EQ(curve->getStepValue(0), 0.6f);
}

TEST_F(FreedrawCurveTest, TheCurveTravelsInTheProgramStateAndAStateNeverResumesRecording)
{
    curve->setStepValue(3, 0.75f);
    picojson::value state{picojson::object{}};
    // With true as its second argument the state holds the steps but no parameters.
    curve->writeState(state, true);
    const picojson::value* steps = Tamber::Json::member(state, "steps");
    ASSERT_NE(steps, nullptr);
    ASSERT_EQ(steps->get<picojson::array>().size(), 512u);
    EXPECT_EQ(Tamber::Json::member(state, "parameters"), nullptr) << "presets of the curve leave the player alone";

    struct Case
    {
        std::string state;
        float step0;
        float step511;
        const char* why;
    };
    std::string long600 = "[0.5";
    // Only entry 511 is 0.25, so reading 0.25 at the last step shows that the list is cut after
    // 512 entries and not shifted.
    for (int i = 1; i < 600; ++i)
        long600 += i == 511 ? ",0.25" : ",0.5";
    long600 += "]";
    // The ramp ends at 1, so the 0 expected at step 511 in the first case shows that loading
    // replaces the old curve instead of keeping it.
    const Case cases[] = {
        {"{}", 0.0f, 0.0f, "a state without steps loads an all-zero curve"},
        {R"({"steps":[0.5, "x", 7]})", 0.5f, 0.0f, "missing steps are zero"},
        {R"({"steps":"not a list"})", 0.0f, 0.0f, "steps that are no array load zeros"},
        {R"({"steps":)" + long600 + "}", 0.5f, 0.25f, "steps beyond the 512th are ignored"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(curve->setStateFromString(c.state));
        EXPECT_EQ(curve->getStepValue(0), c.step0);
        EXPECT_EQ(curve->getStepValue(511), c.step511);
    }
    ASSERT_TRUE(curve->setStateFromString(R"({"steps":[0.5, "x", 7]})"));
    EXPECT_EQ(curve->getStepValue(1), 0.0f) << "an entry that is no number reads as 0";
    // The value also stays above 1: loading does not clamp steps.
    EXPECT_EQ(curve->getStepValue(2), 7.0f) << "integers are numbers";

    // The state is taken while recording is armed, and loading it leaves Record at 0 with nothing
    // armed.
    curve->setParameter(ZntFreedrawCurve::Record, 1.0f);
    picojson::value moduleState{picojson::object{}};
    curve->getState(moduleState);
    ASSERT_TRUE(curve->setState(moduleState));
    EXPECT_EQ(curve->getParameter(ZntFreedrawCurve::Record), 0.0f);
    EXPECT_FALSE(curve->isRecordArmed());
}

TEST_F(FreedrawCurveTest, JumpsMoveTheOutputWhenTheCurveStartsOrReleasesAndThePlayheadOnBypass)
{
    curve->setStepValue(0, 0.3f);
    curve->setStepValue(511, 0.9f);
    struct Case
    {
        int mode;
        float jumped;
        const char* why;
    };
    // The end steps, 0.3 and 0.9, differ from 0, 1 and the current value 0.42, so a result tells
    // where the jump went. Modes 3 and 5 agree only because Phase is 0.
    const Case cases[] = {
        {0, 0.42f, "no jump"},
        {1, 0.0f, "to 0"},
        {2, 1.0f, "to 1"},
        {3, 0.3f, "to the first step"},
        {4, 0.9f, "to the last step"},
        {5, 0.3f, "to the step playback starts at (Phase 0)"},
        {9, 0.42f, "an unknown mode changes nothing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(curve->getJumpValue(c.mode, 0.42f), c.jumped);
    }

    settings(R"({"triggerAtStartup": false, "releaseJumpMode": 4})");
    EXPECT_TRUE(voice->isStopped()) << "settings that do not trigger at startup release the curve";
    // No tick has run since the settings changed: the release and its jump happen as soon as the
    // voices are notified.
    EXPECT_EQ(voice->getValue(), 0.9f);

    settings(R"({"bypassJumpMode": 2})");
    curve->controlBlockTick();
    // The jump follows from the parameter change itself, without a tick. Mode 2 goes to 1.0, and
    // for the playhead that is 1.0 x 512, one past the last step.
    curve->setParameter(Znt::ZntPlugin::Bypass, 0.0f); // 0 bypasses
    EXPECT_EQ(voice->getPosition(), 512.0) << "the bypass jump moves the playhead to the end";
}

TEST_F(FreedrawCurveTest, ControlTicksAllocateNothingInAnyMode)
{
    TestSupport::AllocationCounter counter;
    // The four values select OFF, Playthrough, Forward and PingPong in turn.
    for (float loop : {0.0f, 0.4f, 0.7f, 1.0f})
    {
        curve->setParameter(ZntFreedrawCurve::Loop, loop);
        curve->setParameter(ZntFreedrawCurve::Retrigger, 1.0f);
        for (int i = 0; i < 50; ++i)
            curve->controlBlockTick();
        curve->setParameter(ZntFreedrawCurve::SlaveMode, 1.0f);
        curve->controlBlockTick();
        curve->setParameter(ZntFreedrawCurve::SlaveMode, 0.0f);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
