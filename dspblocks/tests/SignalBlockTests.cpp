/*
 * Checks small signal blocks against plain references: the crossfading delay against shifted input
 * and against its own per-sample form, the Hilbert transformer against the identity of sine and
 * cosine, and its stereo form against two scalar ones. The block forms must match the per-sample
 * forms exactly, so those tests feed both sides the same signal and carry their state through a
 * list of runs, where each run starts from what the one before left. The last test spoils fields
 * of several state records and checks what their resets write and what they leave alone.
 */
#include "dspblocks/shaping/AntialiasedClipper.h"
#include "dspblocks/delay/CrossfadeDelay.h"
#include "dspblocks/filters/HalfbandFilter.h"
#include "dspblocks/filters/HilbertTransformer.h"
#include "dspblocks/oscillators/SampleHistory16.h"
#include "dspblocks/filters/StereoHilbertTransformer.h"
#include "dspblocks/oscillators/VoiceStack6.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace Fenn::Q7M;

namespace {

// Sample i holds i + 1, so an output value tells which input it came from, and no input can be
// mistaken for the 0 of a cleared line.
std::vector<float> ramp(int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return v;
}

// A 10 kHz line of 0.1 s: 1000 samples, crossfades of 200 samples.
class CrossfadeDelayTest : public ::testing::Test
{
protected:
    static constexpr float rate = 10000.0f;
    static constexpr int fadeSamples = 200;

    // GoogleTest builds a new fixture and calls this for each TEST_F, so no test hears samples
    // left by another.
    void SetUp() override { delay.setup(rate, 0.1f); }

    // The line keeps its state between calls, so a second run continues where the first stopped
    // unless setup is called in between.
    std::vector<float> run(const std::vector<float>& input, float delaySamples)
    {
        std::vector<float> out;
        for (float x : input)
            out.push_back(delay.process(x, delaySamples));
        return out;
    }

    CrossfadeDelay delay;
};

} // namespace

TEST_F(CrossfadeDelayTest, AHeldDelayBecomesAPlainDelayAfterTheFirstCrossfade)
{
    const auto input = ramp(1000);
    // At index 100 the two taps hold 101 and 64, whose mean is 82.5. The margin is 2 % of 101,
    // about 2, because the weights are only roughly equal there.
    const auto out = run(input, 37.0f);
    EXPECT_EQ(out[0], input[0]) << "the crossfade starts from the zero tap";
    // Halfway through, both taps weigh about half.
    EXPECT_NEAR(out[100], 0.5f * (input[100] + input[100 - 37]), 0.02f * input[100]);
    // Past the crossfade both taps read the same delay (the fade goes on, so equal
    // up to rounding of the two weights).
    for (std::size_t i = fadeSamples + 5; i < input.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], input[i - 37]) << i;
}

TEST_F(CrossfadeDelayTest, DelaysAreHeldWithinTheLine)
{
    struct Case
    {
        float requested;
        int heard;
        const char* why;
    };
    const Case cases[] = {
        {5000.0f, 999, "beyond the line: the longest delay it holds, not a read outside it"},
        {1000.0f, 999, "the length itself would wrap onto the sample just written"},
        {-20.0f, 0, "a negative delay reads the sample just written"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "NaN reads the sample just written"},
    };
    const auto input = ramp(3000);
    for (const auto& c : cases)
    {
        // Starts each case from a cleared line, so the ramp and the delay of the case before
        // cannot show in this one.
        delay.setup(rate, 0.1f);
        const auto out = run(input, c.requested);
        // By index 1500 the 200-sample crossfade is over and the longest delay reads real input:
        // at 999 the expected sample is input[501], which holds 502.
        for (std::size_t i = 1500; i < input.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], input[i - static_cast<std::size_t>(c.heard)]) << c.why << ", sample " << i;
    }
}

TEST(CrossfadeDelay, WithoutALineTheOutputIsSilent)
{
    // Even at delay 0, where a working line would pass the input 1 through, a delay with no cells
    // has to accept the call and return 0.
    CrossfadeDelay fresh;
    EXPECT_EQ(fresh.process(1.0f, 0.0f), 0.0f) << "before setup";
    fresh.setup(44100.0f, 0.0f);
    EXPECT_EQ(fresh.process(1.0f, 0.0f), 0.0f) << "a line of no samples";
    fresh.setup(44100.0f, -1.0f);
    EXPECT_EQ(fresh.process(1.0f, 3.0f), 0.0f) << "a negative length";
}

TEST_F(CrossfadeDelayTest, SetupOfTheSameLengthClearsTheLine)
{
    // After these 600 ones, the zeros sent below must come out as exact zeros; a single 1 read by
    // either tap would fail.
    run(std::vector<float>(600, 1.0f), 50.0f);
    delay.setup(rate, 0.1f);
    EXPECT_EQ(delay.length(), 1000);
    for (float y : run(std::vector<float>(600, 0.0f), 50.0f))
        ASSERT_EQ(y, 0.0f);
}

TEST_F(CrossfadeDelayTest, ARunGivesTheSamplesOfOneCallPerSample)
{
    // Runs of several lengths, each with its own request: held, moving, zero, beyond
    // the line and negative; the run form must match process sample by sample.
    struct Run
    {
        int length;
        float delaySamples;
    };
    // The order matters, as both delays carry their state from run to run. In the empty run the
    // per-sample side makes no call at all, so the run form must ignore the requested 10 and leave
    // currentDelay as it was. The pointer may also be null there, since an empty vector's data()
    // need not point anywhere.
    const Run runs[] = {{0, 10.0f},  {150, 37.0f},  {7, 37.0f},  {260, 120.5f}, {1, 0.0f},
                        {333, 0.0f}, {64, 5000.0f}, {90, -3.0f}, {401, 999.0f}, {32, 12.0f}};
    CrossfadeDelay sampled;
    sampled.setup(rate, 0.1f);
    int k = 0;
    for (const Run& r : runs)
    {
        std::vector<float> block(static_cast<std::size_t>(r.length));
        // k goes on across the runs, so the signal does not start again: -50, -13, 24, -40 and so
        // on. 37 and 101 share no factor, so 101 samples in a row all differ and a read from a
        // neighbouring cell shows up.
        for (float& x : block)
            x = static_cast<float>((k++ * 37) % 101) - 50.0f;
        std::vector<float> expected;
        for (float x : block)
            expected.push_back(sampled.process(x, r.delaySamples));
        // Works in place, so the expected samples have to be computed before this call overwrites
        // the input.
        delay.process(block.data(), r.length, r.delaySamples);
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], expected[i]) << "run of " << r.length << " at " << r.delaySamples << ", sample " << i;
        // Equal samples alone would not show a difference in the state from which the next run
        // starts.
        EXPECT_EQ(delay.currentDelay(), sampled.currentDelay());
    }
}

TEST(CrossfadeDelay, FourLinesTogetherGiveTheSamplesOfOneCallPerSample)
{
    // Runs of several lengths (past the longest the lanes take, too) with requests per
    // line: all settled at zero (the lanes' case, across fade restarts), one line moving
    // away and back, all held elsewhere.
    struct Run
    {
        int length;
        float delays[4];
    };
    const Run runs[] = {{32, {0, 0, 0, 0}},    {0, {0, 0, 0, 0}},   {150, {0, 0, 0, 0}},    {32, {0, 0, 0, 0}},
                        {64, {0, 0, 0, 0}},    {65, {0, 0, 0, 0}},  {32, {0, 0, 17.5f, 0}}, {250, {0, 0, 17.5f, 0}},
                        {32, {0, 0, 0, 0}},    {300, {0, 0, 0, 0}}, {32, {0, 0, 0, 0}},     {100, {3, 40, 0, 999}},
                        {31, {3, 40, 0, 999}}, {400, {0, 0, 0, 0}}, {32, {0, 0, 0, 0}}};
    CrossfadeDelay lines[4];
    CrossfadeDelay sampled[4];
    for (int v = 0; v < 4; ++v)
    {
        lines[v].setup(10000.0f, 0.1f);
        sampled[v].setup(10000.0f, 0.1f);
    }
    int k = 0;
    for (const Run& r : runs)
    {
        std::vector<float> blocks[4];
        std::vector<float> expected[4];
        // The lines draw from one counter in turn, so their blocks hold different stretches of the
        // signal and a mix-up between lanes changes the samples.
        for (int v = 0; v < 4; ++v)
            for (int i = 0; i < r.length; ++i)
            {
                const float x = static_cast<float>((k++ * 37) % 101) - 50.0f;
                blocks[v].push_back(x);
                expected[v].push_back(sampled[v].process(x, r.delays[v]));
            }
        // processFour replaces the samples through these pointers; line v, its block and its
        // request share the index v.
        float* const samples[4] = {blocks[0].data(), blocks[1].data(), blocks[2].data(), blocks[3].data()};
        CrossfadeDelay::processFour(lines, samples, r.length, r.delays);
        for (int v = 0; v < 4; ++v)
        {
            for (std::size_t i = 0; i < blocks[v].size(); ++i)
                ASSERT_EQ(blocks[v][i], expected[v][i]) << "run of " << r.length << ", line " << v << ", sample " << i;
            EXPECT_EQ(lines[v].currentDelay(), sampled[v].currentDelay());
        }
    }
}

TEST_F(CrossfadeDelayTest, ProcessingAllocatesNothing)
{
    // Created in the test body, after SetUp has built the line, so the memory that setup takes is
    // not counted. The request below changes at every sample, from 0 up to 299 and round again.
    TestSupport::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 4000; ++i)
        sum += delay.process(static_cast<float>(i % 7), static_cast<float>(i % 300));
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_NE(sum, 0.0f);
}

TEST(HilbertTransformer, ItsTwoOutputsAreInQuadratureAcrossTheBand)
{
    // A unit sine gives two outputs 90 degrees apart at equal level: once settled,
    // inPhase^2 + quadrature^2 stays at 1, with no beat from an image or a level
    // mismatch.
    for (const double fraction : {0.005, 0.02, 0.1, 0.3, 0.45, 0.49})
    {
        HilbertTransformer hilbert;
        const double w = std::numbers::pi * fraction; // fraction of Nyquist
        // Both start outside the accepted band, on the side that the first kept sample is sure to
        // replace.
        double lowest = 2.0, highest = 0.0;
        for (int n = 0; n < 20000; ++n)
        {
            hilbert.process(static_cast<float>(std::sin(w * n)));
            // Skips the settling time. At the lowest fraction, 0.005, a period is 400 samples, so
            // this is 20 periods.
            if (n < 8000)
                continue;
            // This is the sum of a squared sine and a squared cosine. If one output were 1 % too
            // strong, it would swing between 1 and 1.0201 and miss the upper limit of 1.001.
            const double envelope = hilbert.inPhase() * hilbert.inPhase() + hilbert.quadrature() * hilbert.quadrature();
            lowest = std::min(lowest, envelope);
            highest = std::max(highest, envelope);
        }
        EXPECT_GT(lowest, 0.999) << fraction;
        EXPECT_LT(highest, 1.001) << fraction;
    }
}

// The frequency shifter runs both channels' transformers in one register (the stereo form:
// both chains of both channels lane by lane); its frame form is one scalar transformer per
// channel. Sample by sample, with the offset flipped between blocks as the shifter flips it,
// each lane must give the scalar transformer's outputs, to the bit.
TEST(HilbertTransformer, TheStereoFormGivesEachChannelWhatAScalarTransformerGives)
{
    HilbertTransformer left, right;
    StereoHilbertTransformer both;
    for (int n = 0; n < 6000; ++n)
    {
        // n = 0 counts as a block start, so the offset is set before the first sample. All three
        // transformers get the same value, because the comparison below is exact.
        if (n % 256 == 0)
        {
            const float offset = both.offset() > 0.0f ? -1e-10f : 1e-10f;
            left.setOffset(offset);
            right.setOffset(offset);
            both.setOffset(offset);
        }
        // The two channels carry different signals, so swapped or mixed lanes cannot pass.
        const auto x = static_cast<float>(0.7 * std::sin(0.013 * n) + 0.2 * std::sin(2.1 * n));
        const auto y = static_cast<float>(0.5 * std::sin(0.31 * n + 1.0));
        left.process(x);
        right.process(y);
        both.process(StereoHilbertTransformer::Pair(x, y));
        ASSERT_EQ(both.inPhase()[0], left.inPhase()) << n;
        ASSERT_EQ(both.inPhase()[1], right.inPhase()) << n;
        ASSERT_EQ(both.quadrature()[0], left.quadrature()) << n;
        ASSERT_EQ(both.quadrature()[1], right.quadrature()) << n;
    }
}

TEST(HilbertTransformer, ResetClearsHistoriesAndTheOffset)
{
    HilbertTransformer hilbert;
    hilbert.setOffset(1e-10f);
    for (int i = 0; i < 10; ++i)
        hilbert.process(1.0f);
    hilbert.reset();
    EXPECT_EQ(hilbert.offset(), 0.0f);
    EXPECT_EQ(hilbert.inPhase(), 0.0f);
    EXPECT_EQ(hilbert.quadrature(), 0.0f);

    // Outputs of 0 right after a reset say nothing about the histories inside. Feeding the same
    // five samples to a new transformer brings out anything that was left there.
    HilbertTransformer fresh;
    for (float x : {0.5f, -0.25f, 1.0f, 0.0f, 0.75f})
    {
        hilbert.process(x);
        fresh.process(x);
        ASSERT_EQ(hilbert.inPhase(), fresh.inPhase());
        ASSERT_EQ(hilbert.quadrature(), fresh.quadrature());
    }
}

TEST(StateRecords, ResetsWriteTheirSetUpAndClearTheirStates)
{
    HalfbandFilter halfband;
    // a and the states are spoiled first, so the values read afterwards must have been written by
    // reset.
    halfband.a = 0.0f;
    halfband.a1 = halfband.b2 = halfband.previous = 0.3f;
    halfband.reset();
    EXPECT_EQ(halfband.a, 0.155f);
    EXPECT_EQ(halfband.b, 0.6092f);
    EXPECT_EQ(halfband.a1, 0.0f);
    EXPECT_EQ(halfband.b2, 0.0f);
    EXPECT_EQ(halfband.previous, 0.0f);

    AntialiasedClipper clipper;
    // The second argument is stored in two parts, -0.5 as sign -1 and magnitude 0.5. Since 0 gets
    // sign 1, sign times magnitude always gives the argument back.
    clipper.reset(0.375f, -0.5f);
    EXPECT_EQ(clipper.threshold, 0.375f);
    EXPECT_EQ(clipper.sign, -1.0f);
    EXPECT_EQ(clipper.magnitude, 0.5f);
    clipper.reset(0.25f, 0.0f);
    EXPECT_EQ(clipper.sign, 1.0f) << "0 counts as positive";

    SampleHistory16 history;
    history.samples[15] = 2.0f;
    history.index = 9;
    history.clear();
    EXPECT_EQ(history.samples[15], 0.0f);
    EXPECT_EQ(history.index, 0);

    VoiceStack6 stack;
    stack.ring[31] = 1.0f;
    stack.writeIndex = 17;
    // These two fields get values other than 0 so that a clearState reaching too far would be
    // noticed.
    stack.integrator = -3.0f;
    stack.phases[5] = 0.25f;
    stack.clearState();
    EXPECT_EQ(stack.ring[31], 0.0f);
    EXPECT_EQ(stack.writeIndex, 0);
    EXPECT_EQ(stack.integrator, -3.0f) << "only the ring and its index are cleared";
    EXPECT_EQ(stack.phases[5], 0.25f);
}
