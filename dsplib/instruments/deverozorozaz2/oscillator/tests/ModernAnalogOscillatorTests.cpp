// The polysynth oscillator as a voice drives it: note start, the shaping stages, FM and sync.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/Q7InstrumentBench.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModernAnalogOscillator.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

using TestSupport::rate;

/** The six shape parameters at their classic-shape defaults: P1 1 (0.5 for the pulse
    shapes, whose P1 is the width), P2 0.5, P3 0, P4 0.5, P5 0, P6 0. */
void classicDefaults(ModernAnalogOscillator& osc, std::int32_t shape = 0)
{
    osc.setShapeAmount(shape >= 2 && shape <= 6 ? 0.5f : 1.0f);
    // 0.5 is the neutral warp; 0 would switch the stage on.
    osc.setPhaseWarp(0.5f);
    osc.setPartialRatio(0.0f);
    // A level of 0.5 adds no partial by itself: with the ratio at 0 partialLevel() reads 0, while
    // with the ratio at 1 the same setting reads 1.
    osc.setPartialLevel(0.5f);
    osc.setClip(0.0f);
    osc.setCrush(0.0f);
    osc.setFm(0.0f, 0.0f);
    osc.setSubLowpass(20000.0f);
    osc.setRingLowpass(20000.0f);
}

// Returns the factor start() settled on, which can be lower than the one asked for. A test with
// two oscillators starts the second with it so that both run at the same factor.
std::int32_t startClassic(ModernAnalogOscillator& osc, std::int32_t shape, std::int32_t factor, float phase = 0.0f)
{
    const std::int32_t n =
        osc.start(factor, shape, 0, ModernAnalogOscillator::FmOff, false, rate, phase, 440.0f, 0, false);
    // start() is given no shape parameters, so they are set here, before the first render.
    classicDefaults(osc, shape);
    return n;
}

/** Renders oscillator alone (as oscillator 1) for count samples. */
std::vector<float> renderAlone(ModernAnalogOscillator& osc, float hz, std::int32_t count)
{
    std::vector<float> out;
    ModernAnalogOscillator::Outputs o;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // render() reads these four and also writes them for the next oscillator. They are set
        // anew for every sample; otherwise the oscillator would be synced and ring-modulated by
        // what it handed out one sample earlier. -1 stands for no wrap, null for no incoming
        // block.
        std::int32_t sync = -1;
        float remainder = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        osc.render(hz, sync, remainder, fm, ring, o);
        out.push_back(o.main);
    }
    return out;
}

} // namespace

TEST(ModernAnalogOscillatorTest, ModelsRunAtTheFactorTheirShapeAllows)
{
    struct Row
    {
        std::int32_t shape, requested, expected;
        const char* why;
    };
    // Three rules are covered: shapes 10 and 11 halve a factor above 1 (4 to 2, 2 to 1), shapes 9,
    // 14 and 19 drop to 1, and the classic shapes keep what they are given.
    const Row rows[] = {
        {10, 4, 2, "3 OP FM halves a factor above 1"},
        {10, 2, 1, "3 OP FM halves 2 to 1"},
        {10, 1, 1, "3 OP FM stays at 1"},
        {11, 4, 2, "Formant halves a factor above 1"},
        {11, 1, 1, "Formant stays at 1"},
        {9, 4, 1, "the waveshaper always runs at 1"},
        {14, 4, 1, "the string always runs at 1"},
        {19, 2, 1, "tuned noise always runs at 1"},
        {0, 4, 4, "the classic saw keeps its factor"},
        {8, 2, 2, "the classic sine keeps its factor"},
        {3, 1, 1, "a classic shape at 1 stays at 1"},
    };
    for (const Row& r : rows)
    {
        ModernAnalogOscillator osc;
        // The returned value and factor() must agree, since callers may use either one.
        EXPECT_EQ(osc.start(r.requested, r.shape, 0, 0, false, rate, 0.0f, 440.0f, 0, false), r.expected) << r.why;
        EXPECT_EQ(osc.factor(), r.expected) << r.why;
    }
}

TEST(ModernAnalogOscillatorTest, TheDefaultParametersLeaveTheClassicShapesUnbent)
{
    for (std::int32_t shape = 0; shape <= 8; ++shape)
    {
        ModernAnalogOscillator osc;
        startClassic(osc, shape, 4);
        // A few samples are rendered first, so the queries below describe an oscillator that is
        // running.
        renderAlone(osc, 440.0f, 4);
        EXPECT_FALSE(osc.warpActive()) << shape;
        EXPECT_FALSE(osc.clipActive()) << shape;
        EXPECT_FALSE(osc.crushActive()) << shape;
        // Exactly 0 although classicDefaults() sets the partial level to 0.5, because the partial
        // ratio is 0.
        EXPECT_EQ(osc.partialLevel(), 0.0f) << shape;
    }
}

TEST(ModernAnalogOscillatorTest, ShapingParametersTurnTheirStagesOn)
{
    ModernAnalogOscillator osc;
    startClassic(osc, 0, 1);
    // These calls replace the neutral values from startClassic(). Shape amount, FM and the two
    // low-passes stay at their defaults.
    osc.setPhaseWarp(0.0f);
    osc.setClip(0.5f);
    osc.setCrush(0.5f);
    osc.setPartialRatio(1.0f);
    osc.setPartialLevel(0.5f);
    const std::vector<float> out = renderAlone(osc, 440.0f, 2000);
    EXPECT_TRUE(osc.warpActive());
    EXPECT_TRUE(osc.clipActive());
    EXPECT_TRUE(osc.crushActive());
    // The ratio setting 1 maps to 32, and the level setting 0.5 already to full level.
    EXPECT_FLOAT_EQ(osc.partialRatio(), 32.0f);
    EXPECT_FLOAT_EQ(osc.partialLevel(), 1.0f);
    // With all the stages on together, a division by zero or a runaway state would show up as a
    // NaN or an infinity.
    for (float y : out)
        ASSERT_TRUE(std::isfinite(y));
}

TEST(ModernAnalogOscillatorTest, TheClassicShapesSoundTheirNoteAtFactorsOneAndFour)
{
    for (std::int32_t factor : {1, 4})
        for (std::int32_t shape = 0; shape <= 8; ++shape)
        {
            ModernAnalogOscillator osc;
            startClassic(osc, shape, factor);
            std::vector<float> out = renderAlone(osc, 440.0f, 8820);
            // Drops the start-up; 6820 samples remain for the tone search.
            out.erase(out.begin(), out.begin() + 2000);
            EXPECT_EQ(TestSupport::Q7InstrumentBench::strongestTone(out, 440.0, rate), 440.0)
                << "shape " << shape << " factor " << factor;
        }
}

TEST(ModernAnalogOscillatorTest, SoftSyncResetsTheSlaveOnlyFromItsThreshold)
{
    // 0 is hard sync, 1 is full soft sync.
    for (float amount : {0.0f, 1.0f})
    {
        ModernAnalogOscillator master, slave;
        startClassic(master, 0, 1);
        startClassic(slave, 0, 1);
        slave.setSoftSync(amount);
        // The slave's phase must have reached this value for a master wrap to reset it: at 0 every
        // phase qualifies, at 0.995 only the last half percent of the cycle.
        const float threshold = amount == 0.0f ? 0.0f : 0.995f;
        EXPECT_NEAR(slave.softSyncThreshold(), threshold, 1e-6f);
        std::int32_t resets = 0, wraps = 0;
        ModernAnalogOscillator::Outputs o;
        for (std::int32_t i = 0; i < 20000; ++i)
        {
            std::int32_t sync = -1;
            float remainder = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            master.render(110.0f, sync, remainder, fm, ring, o);
            // Read before sync is overwritten below: the master reports a wrap as an index of 0 or
            // more and leaves -1 otherwise.
            const bool wrapped = sync >= 0;
            // The phase the slave would reach in this sample without sync. It has to be worked out
            // before slave.render() moves the phase.
            float advanced = slave.phase() + 173.0f / rate;
            if (advanced >= 1.0f)
                advanced -= 1.0f;
            if (!wrapped)
                sync = 5; // no sub-sample 5 at factor 1: nothing to follow
            slave.render(173.0f, sync, remainder, fm, ring, o);
            // Without a master wrap there is no reset decision to check.
            if (!wrapped)
                continue;
            ++wraps;
            // The decision uses the phase after this sample's advance. At full soft sync 0.997 is
            // reset, while 0.5 runs on.
            if (advanced >= threshold)
            {
                // A reset slave takes up the remainder handed over by the master, not 0, which
                // keeps the sub-sample position of the wrap.
                EXPECT_FLOAT_EQ(slave.phase(), remainder) << "amount " << amount << " sample " << i;
                ++resets;
            }
            else
            {
                // A refused reset must leave no trace: the phase is the plain advance.
                EXPECT_FLOAT_EQ(slave.phase(), advanced) << "amount " << amount << " sample " << i;
            }
        }
        // 20000 samples at 110 Hz hold about 49 master periods. The check keeps the counts below
        // from passing on too few wraps.
        ASSERT_GT(wraps, 40);
        if (amount == 0.0f)
            EXPECT_EQ(resets, wraps) << "hard sync resets at every master wrap";
        else
            EXPECT_LT(resets, wraps / 4) << "full soft sync resets only near the slave's own wrap";
    }
}

TEST(ModernAnalogOscillatorTest, OscillatorOneAlwaysOutputsARingValueOfZero)
{
    for (std::int32_t shape : {0, 8, 9, 12, 19})
    {
        ModernAnalogOscillator one, two;
        // Shapes 9 and 19 run at factor 1 even though 4 is asked for, so the second oscillator is
        // started with the factor really in use.
        const std::int32_t n = startClassic(one, shape, 4);
        startClassic(two, 1, n);
        ModernAnalogOscillator::Outputs o1, o2;
        float ringEnergy = 0.0f;
        for (std::int32_t i = 0; i < 4000; ++i)
        {
            std::int32_t sync = -1;
            float remainder = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            one.render(220.0f, sync, remainder, fm, ring, o1);
            ASSERT_EQ(o1.ring, 0.0f) << "shape " << shape;
            // Oscillator 1 puts out no ring signal itself but must pass on a block for oscillator
            // 2 to multiply with.
            ASSERT_NE(ring, nullptr);
            // Hides oscillator 1's wraps, so oscillator 2 runs unsynced; the ring block from the
            // call above is kept.
            sync = -1;
            two.render(330.0f, sync, remainder, fm, ring, o2);
            // Summed squares, so that positive and negative ring values cannot cancel out.
            ringEnergy += o2.ring * o2.ring;
        }
        EXPECT_GT(ringEnergy, 1.0f) << "oscillator 2 rings with oscillator 1's block, shape " << shape;
    }
}

TEST(ModernAnalogOscillatorTest, ExponentialFmFarBelowTheTableReadsItsFirstEntry)
{
    // Entry 0 is 2 to the power -10, about 0.00098, and entry 16384 is 1. An index below 0 is held
    // at entry 0 instead of reading ahead of the table.
    EXPECT_FLOAT_EQ(ModernAnalogOscillator::fmTable(0), std::exp2(-10.0f));
    EXPECT_FLOAT_EQ(ModernAnalogOscillator::fmTable(16384), 1.0f);
    EXPECT_FLOAT_EQ(ModernAnalogOscillator::fmTable(-5), ModernAnalogOscillator::fmTable(0));
}

TEST(ModernAnalogOscillatorTest, RenderAndTheSettersAllocateNothing)
{
    ModernAnalogOscillator one, two;
    startClassic(one, 0, 4);
    two.start(4, 10, 2, ModernAnalogOscillator::FmExponential, true, rate, 0.25f, 440.0f, 1, true);
    classicDefaults(two);
    // Created after both starts, so from here on the count covers the setters, render() and the
    // restart at the end.
    TestSupport::AllocationCounter counter;
    ModernAnalogOscillator::Outputs o;
    for (std::int32_t i = 0; i < 2000; ++i)
    {
        two.setFm(0.5f, 0.1f);
        // Sweeps 0 to 0.99 and jumps back, which changes the shape parameter on every sample while
        // the oscillator runs.
        two.setShapeAmount(static_cast<float>(i % 100) / 100.0f);
        std::int32_t sync = -1;
        float remainder = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        one.render(220.0f, sync, remainder, fm, ring, o);
        // Takes the sync, remainder, FM and ring values just written by oscillator 1, as in a
        // voice with two oscillators.
        two.render(440.0f, sync, remainder, fm, ring, o);
    }
    // A restart with another shape must not allocate either.
    one.start(2, 15, 0, 0, false, rate, 0.0f, 330.0f, 0, false);
    EXPECT_EQ(counter.allocations(), 0u);
}
