// The sixteen-step "Mod LFO" of DeveroZorozaZ2: steps, loops, speed and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/instruments/deverozorozaz2/ModLfo.h"

using namespace Fenn::Q7M;

namespace {

/** Normalised value of item i of an n-item menu (or int type with n values). */
float lfoItem(std::int32_t i, std::int32_t n)
{
    // Here n counts the items, so the last index is n - 1: item 3 of 16 is 3 / 15 = 0.2.
    return static_cast<float>(i) / static_cast<float>(n - 1);
}

/**
    A block in time mode: every step 10 ms (at 400 ticks a second a step is exactly four
    ticks), speed 1, no drift, no smoothing, no fade; step k's shape is "CNST Hi" for even
    and "CNST Lo" for odd k.
*/
ModLfoParams timeBlock(std::int32_t steps, std::int32_t loopStart, std::int32_t loopEnd, std::int32_t repeat)
{
    ModLfoParams p;
    p.clear();
    p.setParameter(ModLfoParams::Sync, 0.0f);
    p.setParameter(ModLfoParams::SpeedCont, 1.0f);
    p.setParameter(ModLfoParams::Speed, 0.5f);
    p.setParameter(ModLfoParams::SpeedDrift, 0.0f);
    p.setParameter(ModLfoParams::TriggerMode, lfoItem(ModLfoParams::Note, 4));
    p.setParameter(ModLfoParams::Smooth, 0.0f);
    p.setParameter(ModLfoParams::Fade, 0.5f);
    // Step numbers are passed in counted from 1 and stored counted from 0, here and for both loop
    // ends. repeat is a plain menu index: 0 is "Off", 1 plays the section twice, 2 three times.
    p.setParameter(ModLfoParams::NumSteps, lfoItem(steps - 1, 16));
    p.setParameter(ModLfoParams::LoopMode, lfoItem(repeat, 22));
    p.setParameter(ModLfoParams::LoopStart, lfoItem(loopStart - 1, 16));
    p.setParameter(ModLfoParams::LoopEnd, lfoItem(loopEnd - 1, 16));
    for (std::int32_t k = 0; k < ModLfoParams::numSteps; ++k)
    {
        p.setParameter(ModLfoParams::lengthIndex(k), 0.0f);
        // Alternating high and low makes the step visible in the output: an even k gives 1, an odd
        // k gives -1.
        p.setParameter(ModLfoParams::shapeIndex(k), lfoItem(k % 2 == 0 ? 1 : 2, ModLfoParams::numShapes));
    }
    return p;
}

// Ticks per second, so one tick is 2.5 ms and a 10 ms step advances by 0.25 a tick.
constexpr float ticks = 400.0f;

/** The steps visited (1-based) until the sequence ends (or a limit). */
std::vector<std::int32_t> stepsPlayed(ModLfo& lfo, std::int32_t limit = 400)
{
    // The starting step is entered first, then a step is added only when it differs from the last
    // one. A loop section of a single step would therefore appear once however often it repeats.
    // The limit ends the search when a loop runs forever.
    std::vector<std::int32_t> visited{lfo.currentStep() + 1};
    for (std::int32_t i = 0; i < limit && !lfo.finished; ++i)
    {
        lfo.next(120.0f);
        if (!lfo.finished && lfo.currentStep() + 1 != visited.back())
            visited.push_back(lfo.currentStep() + 1);
    }
    return visited;
}

} // namespace

TEST(ModLfoTest, RepeatRulesDecideHowOftenTheLoopSectionPlays)
{
    struct Row
    {
        std::int32_t steps, loopStart, loopEnd, repeat;
        std::vector<std::int32_t> expected;
        const char* why;
    };
    // With steps 4, loop 2 to 3 and repeat 1 the path is 1, then 2 3 twice, then 4: steps outside
    // the section play once. In the last row the loop end 5 is out of reach with 3 steps, so even
    // an endless repeat finishes.
    const std::vector<Row> rows = {
        {4, 1, 4, 0, {1, 2, 3, 4}, "\"Off\" plays the steps once"},
        {4, 2, 3, 1, {1, 2, 3, 2, 3, 4}, "\"2\" plays the loop section twice"},
        {4, 2, 3, 2, {1, 2, 3, 2, 3, 2, 3, 4}, "\"3\" plays it three times"},
        {3, 1, 5, ModLfoParams::repeatForever, {1, 2, 3}, "a loop end above the step count never loops"},
    };
    for (const Row& r : rows)
    {
        ModLfoParams p = timeBlock(r.steps, r.loopStart, r.loopEnd, r.repeat);
        ModLfo lfo;
        lfo.start(&p, true, false, ticks, 120.0f, 0.0);
        EXPECT_EQ(stepsPlayed(lfo), r.expected) << r.why;
        EXPECT_TRUE(lfo.finished) << r.why;
    }
}

TEST(ModLfoTest, AFinishedSequenceFreezesOnItsLastValue)
{
    ModLfoParams p = timeBlock(4, 1, 4, 0);
    ModLfo lfo;
    lfo.start(&p, true, false, ticks, 120.0f, 0.0);
    // Called only to run the sequence to its end; the list of steps is not needed.
    stepsPlayed(lfo);
    for (std::int32_t i = 0; i < 50; ++i)
        EXPECT_FLOAT_EQ(lfo.next(120.0f), -1.0f) << "step 4 is \"CNST Lo\"";
}

TEST(ModLfoTest, HeldLoopsEndAtTheNextPassAfterRelease)
{
    ModLfoParams p = timeBlock(3, 1, 2, ModLfoParams::repeatHeld);
    ModLfo lfo;
    lfo.start(&p, true, false, ticks, 120.0f, 0.0);
    // 200 ticks at four a step are about 50 steps, far more than the three a sequence without a
    // loop would last.
    for (std::int32_t i = 0; i < 200; ++i)
        lfo.next(120.0f);
    EXPECT_FALSE(lfo.finished) << "the section loops while the note is held";
    lfo.release();
    // Enough for the rest of the section, at most two steps or 8 ticks, and for step 3 with its 4
    // ticks.
    for (std::int32_t i = 0; i < 20; ++i)
        lfo.next(120.0f);
    EXPECT_TRUE(lfo.finished);
}

TEST(ModLfoTest, APositionOfExactlyOneStaysInItsStepForThatTick)
{
    ModLfoParams p = timeBlock(4, 1, 4, 0);
    ModLfo lfo;
    lfo.start(&p, true, false, ticks, 120.0f, 0.0);
    ASSERT_FLOAT_EQ(lfo.increment, 0.25f);
    for (std::int32_t i = 0; i < 4; ++i)
        lfo.next(120.0f);
    // Four times 0.25 is exact in binary, so the position can be compared with 1 directly. The
    // step changes only once the position goes beyond 1, which happens on the fifth tick.
    EXPECT_EQ(lfo.position, 1.0f);
    EXPECT_EQ(lfo.currentStep(), 0);
    lfo.next(120.0f);
    EXPECT_EQ(lfo.currentStep(), 1);
}

TEST(ModLfoTest, BeatSyncStartsFromTheSongPosition)
{
    ModLfoParams p = timeBlock(4, 1, 4, 0);
    p.setParameter(ModLfoParams::TriggerMode, lfoItem(ModLfoParams::BeatSync, 4));
    p.setParameter(ModLfoParams::Sync, 1.0f);
    for (std::int32_t k = 0; k < ModLfoParams::numSteps; ++k)
        p.setParameter(ModLfoParams::lengthIndex(k), lfoItem(12, ModLfoParams::numDivisions)); // "1/4": one beat
    struct Row
    {
        double position;
        std::int32_t step;
        float inStep;
    };
    // The position is in beats and each step lasts one beat, so 1.5 is half way through the second
    // step. The four steps repeat every 4 beats: 4.25 falls a quarter into the first step again.
    for (const Row& r : {Row{0.0, 0, 0.0f}, Row{1.5, 1, 0.5f}, Row{4.25, 0, 0.25f}})
    {
        ModLfo lfo;
        lfo.start(&p, false, false, ticks, 120.0f, r.position);
        EXPECT_EQ(lfo.currentStep(), r.step) << r.position;
        EXPECT_FLOAT_EQ(lfo.position, r.inStep) << r.position;
    }
}

TEST(ModLfoTest, SpeedModulationStaysInsideTheSpeedLimits)
{
    struct Row
    {
        float speed, m, expectedSpeed;
        const char* why;
    };
    // The factor is 1 + 32 x m for positive m, so 0.5 gives 17, and its inverse for negative m, so
    // -1 gives 1/33. The limits 0.02 and 50 apply to the product of speed and factor.
    const Row rows[] = {
        {0.5f, -1.0f, 1.0f / 33.0f, "m = -1 gives factor 1/33"},
        {0.0f, -1.0f, 0.02f, "never below 0.02"},
        {1.0f, 1.0f, 50.0f, "never above 50"},
        {0.5f, 0.5f, 17.0f, "m = 0.5 gives factor 17"},
    };
    for (const Row& r : rows)
    {
        ModLfoParams p = timeBlock(4, 1, 4, 0);
        p.setParameter(ModLfoParams::Speed, r.speed);
        ModLfo lfo;
        lfo.start(&p, true, false, ticks, 120.0f, 0.0);
        // Set after start(), so the tick that follows has to work out the increment again.
        lfo.setSpeedModulation(r.m);
        lfo.next(120.0f);
        // Each step is 10 ms: the increment is speed x 1000 / 400 / 10.
        EXPECT_NEAR(lfo.increment / 0.25f, r.expectedSpeed, r.expectedSpeed * 1e-4f) << r.why;
    }
}

TEST(ModLfoTest, FadeRunsInOrOutOrNotAtAll)
{
    struct Row
    {
        float fade;
        float afterOneTick;
        const char* why;
    };
    const Row rows[] = {
        {0.5f, 1.0f, "the centre means no fade"},
        {0.0f, 0.0f, "fade 0 fades out within one tick"},
        {1.0f, 1.0f / (20.0f * ticks), "fade 1 fades in over 20 s"},
    };
    for (const Row& r : rows)
    {
        ModLfoParams p = timeBlock(4, 1, 4, ModLfoParams::repeatForever);
        // With the same high shape in each step the output is the fade level itself.
        for (std::int32_t k = 0; k < ModLfoParams::numSteps; ++k)
            p.setParameter(ModLfoParams::shapeIndex(k), lfoItem(1, ModLfoParams::numShapes));
        p.setParameter(ModLfoParams::Fade, r.fade);
        ModLfo lfo;
        lfo.start(&p, true, false, ticks, 120.0f, 0.0);
        // Fading in takes 20 x 400 = 8000 ticks, so the first returns 1/8000 = 0.000125, well
        // above the tolerance.
        EXPECT_NEAR(lfo.next(120.0f), r.afterOneTick, 1e-6f) << r.why;
    }
}

TEST(ModLfoTest, SegmentShapesFollowTheirCurves)
{
    struct Row
    {
        std::int32_t shape;
        // x is the position within the step from 0 to 1. The end at 1 is included because a
        // position of exactly 1 still belongs to its step.
        float x, value;
    };
    const Row rows[] = {
        {0, 0.3f, 0.0f},   {3, 0.25f, 0.25f}, {5, 0.25f, -0.5f}, {8, 0.25f, 0.5f},  {9, 1.0f, 1.0f},  {9, 0.0f, 0.0f},
        {12, 0.0f, 1.0f},  {14, 1.0f, -1.0f}, {17, 1.0f, -1.0f}, {20, 0.0f, -1.0f}, {21, 0.1f, 1.0f}, {22, 0.2f, -1.0f},
        {24, 0.1f, -1.0f}, {26, 0.2f, 1.0f},  {28, 0.3f, 1.0f},  {29, 0.5f, 0.0f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(ModLfo::shapeValue(r.shape, r.x), r.value, 1e-5f) << "shape " << r.shape << " at " << r.x;
}

TEST(ModLfoTest, AStartedCopyCarriesOnFromTheRunningInstance)
{
    ModLfoParams p = timeBlock(4, 1, 4, ModLfoParams::repeatForever);
    ModLfo running;
    running.start(&p, true, true, ticks, 120.0f, 0.0);
    // Takes the running instance away from its starting state, so a copy that merely started
    // afresh would not match.
    for (std::int32_t i = 0; i < 7; ++i)
        running.next(120.0f);
    ModLfo copy;
    copy.startFrom(running);
    EXPECT_EQ(copy.currentStep(), running.currentStep());
    EXPECT_FLOAT_EQ(copy.position, running.position);
    // Each side advances its own instance by one tick, which also compares what the step and
    // position alone do not show.
    EXPECT_FLOAT_EQ(copy.next(120.0f), running.next(120.0f));
}
