// The DJ filter's knob: sides, ramps, crossfade, bypass and the fade at the quiet end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dspblocks/filters/DJFilter.h"
#include "tests/support/AllocationCounter.h"

using Fenn::Q7M::DJFilter;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** Two channels of a stereo run. */
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

/** Runs the same signal through both channels in blocks of 256. */
Stereo run(DJFilter& filter, const std::vector<float>& input)
{
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (std::size_t start = 0; start < input.size(); start += 256)
    {
        // The last block may be shorter: 1000 samples run as three blocks of 256 and one of 232.
        // The filter keeps its state between blocks and between calls of run(), which the tests
        // use to continue a ramp.
        const int n = static_cast<int>(std::min<std::size_t>(256, input.size() - start));
        const float* in[2] = {input.data() + start, input.data() + start};
        float* outs[2] = {out.left.data() + start, out.right.data() + start};
        filter.process(in, outs, n);
    }
    return out;
}

/** Long enough for every ramp and smoother to arrive. */
std::vector<float> settleSignal()
{
    return noise(static_cast<std::int64_t>(rate), 0.25f, 3);
}

// Measures the largest jump between neighbouring samples, which is how a click shows up. Signals
// of fewer than two samples give 0.
float largestStep(const std::vector<float>& signal)
{
    float step = 0.0f;
    for (std::size_t i = 1; i < signal.size(); ++i)
        step = std::max(step, std::fabs(signal[i] - signal[i - 1]));
    return step;
}

} // namespace

TEST(DJFilter, TheTablesStepEvenlyInPitchFrom60HzTo20kHz)
{
    struct Case
    {
        float position;
        float hertz;
        const char* reason;
    };
    // The position is scaled by 127 and lands on a whole index: 0.5 gives 63.5, which reads entry
    // 64. Each entry is about 4.6 % above the one before, except for the last. Positions outside
    // the table and NaN fall back to a valid entry.
    const Case cases[] = {
        {0.0f, 60.0f, "the quiet end of the low-pass"},
        {7.0f / 127.0f, 82.0f, "index 7"},
        {0.5f, 1094.0f, "index 64, the middle of a side"},
        {125.0f / 127.0f, 17414.0f, "index 125, the clamped top of the high-pass"},
        {126.0f / 127.0f, 18222.0f, "index 126"},
        {1.0f, 20000.0f, "the last entry is 20 kHz, not the curve's 19066"},
        {-1.0f, 60.0f, "below the table"},
        {std::numeric_limits<float>::quiet_NaN(), 60.0f, "no position"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DJFilter::cutoffForPosition(c.position), c.hertz) << c.reason;
    EXPECT_FLOAT_EQ(DJFilter::qForResonance(0.0f), 0.7f);
    // Resonance moves in fifteenths between 0.7 and 3: one half lands on step 8, a Q of about
    // 1.93.
    EXPECT_FLOAT_EQ(DJFilter::qForResonance(0.5f), 0.7f + 8.0f * 2.3f / 15.0f);
    EXPECT_FLOAT_EQ(DJFilter::qForResonance(1.0f), 3.0f);
}

TEST(DJFilter, AQuarterTurnRampsTheLowPassTo1094HzInATenthOfASecond)
{
    DJFilter filter;
    // Each side of the knob spans the whole table, so 0.25 is halfway along the low-pass side and
    // reads entry 64, 1094 Hz.
    filter.setPosition(0.25f);
    EXPECT_TRUE(filter.isOnLowPassSide());
    EXPECT_FALSE(filter.isBypassed());
    EXPECT_EQ(filter.getMode(), DJFilter::Mode::Crossfade) << "from the centre both sections fade";

    // Each channel's call takes a ramp step: 0.2 s of steps pass in 0.1 s of stereo.
    run(filter, noise(static_cast<std::int64_t>(rate * 0.1f) - 100, 0.25f, 1));
    EXPECT_GT(filter.getLowPassCutoff(), 1094.0f) << "still on the way down";
    // The first run stopped 100 frames short of a tenth of a second and this one goes 20 past it,
    // so the arrival is pinned between the two checks.
    run(filter, noise(120, 0.25f, 2));
    EXPECT_EQ(filter.getLowPassCutoff(), 1094.0f);
    // A finished ramp has a negative count; 0 still counts as running, as the side change test
    // relies on.
    EXPECT_LT(filter.getLowPassRamp().remaining, 0) << "the ramp has arrived";

    run(filter, settleSignal());
    EXPECT_EQ(filter.getMode(), DJFilter::Mode::LowPassOnly);
    const auto low = run(filter, sine(static_cast<std::int64_t>(rate), 100.0, rate));
    const auto high = run(filter, sine(static_cast<std::int64_t>(rate), 8000.0, rate));
    // The first 4410 samples are skipped, because there the filter is still adjusting from the
    // previous signal to the sine.
    EXPECT_NEAR(decibels(rms(slice(low.left, 4410, 22050)), rms(sine(22050, 100.0, rate))), 0.0, 0.5);
    // 8000 Hz is about 2.87 octaves above the cutoff, which makes roughly 34 dB, so the limit of
    // 30 leaves some room.
    EXPECT_LT(decibels(rms(slice(high.left, 4410, 22050)), rms(sine(22050, 8000.0, rate))), -30.0)
        << "almost three octaves and more above 1094 Hz fall 12 dB an octave";
}

TEST(DJFilter, TheCentreZoneFadesToDryAndThenCopiesTheInputExactly)
{
    struct Case
    {
        float position;
        const char* reason;
    };
    const Case cases[] = {
        {0.5f, "the centre"},
        {0.495f, "the low edge of the zone is inside"},
        {0.505f, "the high edge of the zone is inside"},
    };
    for (const Case& c : cases)
    {
        DJFilter filter;
        // Moves away from the centre first, so that there is a wet signal to fade out.
        filter.setPosition(0.2f);
        run(filter, settleSignal());
        filter.setPosition(c.position);
        // The bypass flag is set at once, but the wet gain still has to glide to 0. Only after
        // that second run can the output equal the input bit for bit.
        EXPECT_TRUE(filter.isBypassed()) << c.reason;
        run(filter, settleSignal());
        EXPECT_TRUE(filter.getWet().isSettled()) << c.reason;
        EXPECT_EQ(filter.getWet().getCurrent(), 0.0f) << c.reason;

        const auto input = noise(4096, 0.5f, 9);
        const auto out = run(filter, input);
        EXPECT_EQ(out.left, input) << c.reason;
        EXPECT_EQ(out.right, input) << c.reason;
    }
}

TEST(DJFilter, TheQuietEndFadesTheFilterOutUnlessKeptEngaged)
{
    for (const bool keep : {false, true})
    {
        DJFilter filter;
        filter.setKeepEngaged(keep);
        filter.setPosition(0.0f);
        run(filter, settleSignal());
        EXPECT_EQ(filter.getLowPassCutoff(), 60.0f);
        // This gain is separate from the wet amount: at the quiet end it mutes the filter's output
        // and lets no dry signal through, hence the peak of exactly 0 below.
        EXPECT_EQ(filter.getEngagedGain().getCurrent(), keep ? 1.0f : 0.0f) << "keep engaged " << keep;
        const auto out = run(filter, sine(8192, 40.0, rate));
        if (keep)
            EXPECT_GT(rms(out.left), 0.1f) << "40 Hz passes a 60 Hz low-pass";
        else
            EXPECT_EQ(peak(out.left), 0.0f);
    }
}

TEST(DJFilter, TheTopOfTheHighPassIsHeldAt17414HzAndStaysAudible)
{
    DJFilter filter;
    filter.setPosition(1.0f);
    EXPECT_FALSE(filter.isOnLowPassSide());
    // The side position 1 is held at 0.984, and 0.984 * 127 is about 125, the entry of 17414 Hz.
    EXPECT_NEAR(filter.getHighPassRamp().target, 0.984f, 1e-6f);
    run(filter, settleSignal());
    EXPECT_EQ(filter.getHighPassCutoff(), 17414.0f);
    EXPECT_EQ(filter.getEngagedGain().getCurrent(), 1.0f)
        << "the top only counts in the move's own recompute, so the gain settles at 1";
    EXPECT_GT(rms(run(filter, sine(8192, 19000.0, rate)).left), 0.05f);
}

TEST(DJFilter, ChangingSidesCrossfadesAndTheLowPassRampFinishesFirst)
{
    DJFilter filter;
    filter.setPosition(0.25f);
    run(filter, settleSignal());
    // Starts a new low-pass ramp that is still running when the knob changes sides. Without this
    // move the low-pass would have arrived already and the high-pass would have nothing to wait
    // for.
    filter.setPosition(0.1f);
    filter.setPosition(0.75f);
    EXPECT_EQ(filter.getMode(), DJFilter::Mode::Crossfade);
    // Read before any processing, so that an unchanged count afterwards proves the ramp did not
    // advance.
    const auto highPassSteps = filter.getHighPassRamp().remaining;

    run(filter, noise(1000, 0.25f, 4));
    EXPECT_GE(filter.getLowPassRamp().remaining, 0) << "the low-pass ramp still runs";
    EXPECT_EQ(filter.getHighPassRamp().remaining, highPassSteps) << "so the high-pass ramp waits";

    // Once the crossfade has arrived only the high-pass runs, and its ramp moves.
    run(filter, noise(static_cast<std::int64_t>(rate * 0.2f), 0.25f, 5));
    EXPECT_EQ(filter.getMode(), DJFilter::Mode::HighPassOnly);
    EXPECT_LT(filter.getHighPassRamp().remaining, 0);
    // 0.75 is the middle of the high-pass side, so the cutoff is that of side position 0.5.
    EXPECT_EQ(filter.getHighPassCutoff(), DJFilter::cutoffForPosition(0.5f));
}

TEST(DJFilter, ReturningToASideWhoseCutoffHasNotMovedIsHeardAgain)
{
    // High-pass, then the muted quiet end of the low-pass, then the same high-pass
    // position: no cutoff changes on the way back, and the filter must not stay muted.
    DJFilter filter;
    filter.setPosition(0.7f);
    run(filter, settleSignal());
    filter.setPosition(0.0f);
    run(filter, settleSignal());
    // The test means something only if the filter really is muted here, so it stops if not.
    ASSERT_EQ(filter.getEngagedGain().getCurrent(), 0.0f);

    filter.setPosition(0.7f);
    run(filter, settleSignal());
    EXPECT_EQ(filter.getEngagedGain().getCurrent(), 1.0f);
    EXPECT_GT(rms(run(filter, sine(8192, 5000.0, rate)).left), 0.2f);
}

TEST(DJFilter, KeepEngagedSwitchedOnAtTheQuietEndBringsTheFilterBack)
{
    DJFilter filter;
    filter.setPosition(0.0f);
    run(filter, settleSignal());
    ASSERT_EQ(filter.getEngagedGain().getCurrent(), 0.0f);
    // The knob is not moved again: the switch alone has to bring the gain back.
    filter.setKeepEngaged(true);
    run(filter, settleSignal());
    EXPECT_EQ(filter.getEngagedGain().getCurrent(), 1.0f);
}

TEST(DJFilter, LeavingTheMutedQuietEndForTheCentreFadesTheDryInWithoutAJump)
{
    DJFilter filter;
    filter.setPosition(0.0f);
    run(filter, settleSignal());
    ASSERT_EQ(filter.getEngagedGain().getCurrent(), 0.0f);

    filter.setPosition(0.5f);
    // A constant input has no steps of its own, so every step in the output comes from the gains.
    // An abrupt return of the dry signal would show as a jump of up to 0.5.
    const std::vector<float> level(static_cast<std::size_t>(rate), 0.5f);
    const auto out = run(filter, level);
    EXPECT_LT(largestStep(out.left), 0.01f) << "the dry signal comes back on a glide";
    EXPECT_EQ(out.left.back(), 0.5f);
    const auto input = noise(4096, 0.5f, 12);
    EXPECT_EQ(run(filter, input).left, input) << "then the copy";
}

TEST(DJFilter, AtLowRatesTheTopCutoffsStayBelowNyquistAndStable)
{
    for (const float low : {22050.0f, 32000.0f})
    {
        DJFilter filter;
        filter.setSampleRate(low);
        filter.setResonance(1.0f);
        // These positions ask for more than 16 kHz on the low-pass side and for 17414 Hz on the
        // high-pass side, above half of either sample rate, and at the highest Q.
        for (const float position : {0.49f, 0.992f})
        {
            filter.setPosition(position);
            const auto out = run(filter, noise(static_cast<std::int64_t>(low), 0.25f, 6));
            EXPECT_TRUE(allFinite(out.left)) << low << " Hz at " << position;
            EXPECT_LT(peak(out.left), 4.0f) << low << " Hz at " << position;
        }
    }
}

TEST(DJFilter, ABrokenInputSampleDoesNotSilenceTheFilterForGood)
{
    DJFilter filter;
    filter.setPosition(0.25f);
    auto input = noise(8192, 0.25f, 7);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[200] = std::numeric_limits<float>::infinity();
    // What comes out during the broken samples is not checked. The next run must be finite and
    // also audible, since a filter that fell silent would be finite too.
    run(filter, input);
    const auto after = run(filter, noise(8192, 0.25f, 8));
    EXPECT_TRUE(allFinite(after.left));
    EXPECT_TRUE(allFinite(after.right));
    EXPECT_GT(rms(after.left), 0.01f);
}

TEST(DJFilter, ProcessingAndKnobMovesAllocateNothing)
{
    DJFilter filter;
    const auto input = noise(2048, 0.25f, 10);
    std::vector<float> left(input.size()), right(input.size());
    const float* in[2] = {input.data(), input.data()};
    float* out[2] = {left.data(), right.data()};
    // Counting starts after the test's own buffers exist. The positions then visit both sides, the
    // quiet end, the centre and the top.
    TestSupport::AllocationCounter counter;
    for (const float position : {0.25f, 0.0f, 0.5f, 1.0f, 0.75f, 0.3f})
    {
        filter.setPosition(position);
        filter.setResonance(position);
        filter.setKeepEngaged(position > 0.5f);
        for (int block = 0; block < 8; ++block)
            filter.process(in, out, static_cast<int>(input.size()));
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
