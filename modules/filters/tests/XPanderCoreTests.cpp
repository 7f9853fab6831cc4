/*
 * Checks the XPander core from its parts up to the whole: the coefficients of a stage, the three
 * saturators, the decimation, and then complete filters run through processSample with a row of
 * mixing weights. The core is a template over oversampling, cutoff approximation and distortion
 * model, so the helpers instantiate and run every combination. Samples travel as two lanes, one
 * per channel, and several tests feed the lanes different values to show that they do not mix. A
 * filter needs updateCoefficients before it processes.
 */
#include "modules/filters/XPanderFilterEffect.h"
#include "modules/filters/xpander/XPanderFilter.h"
#include "platform/FloatingPointModeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Tamber::Dsp::Decimator5;
using Tamber::Dsp::XPanderFilter;
using Tamber::Dsp::XPanderRow;
using Znt::XPanderFilterEffect;

namespace {

using Lanes = VSimd<float, 2>;

// The core has no denormal guard: the engine renders with flush-to-zero, and so do these tests.
class XPanderCoreTest : public ::testing::Test
{
protected:
    // Lives as long as the fixture, which gtest builds anew for each test, so the mode is in force
    // for the whole test body.
    Platform::FloatingPointModeGuard flushToZero;
};

// Runs f<Oversampling, CutoffApproximation, DistortionModel>() for all eighteen variants.
template <int O, class F>
void forEachVariantAt(F& f)
{
    // The callable takes its variant as template arguments alone, with nothing to deduce them
    // from, so operator() has to be named explicitly. Nine calls here for each of the two
    // oversampling factors make the eighteen.
    f.template operator()<O, 0, 0>();
    f.template operator()<O, 1, 0>();
    f.template operator()<O, 2, 0>();
    f.template operator()<O, 0, 1>();
    f.template operator()<O, 1, 1>();
    f.template operator()<O, 2, 1>();
    f.template operator()<O, 0, 2>();
    f.template operator()<O, 1, 2>();
    f.template operator()<O, 2, 2>();
}

template <class F>
void forEachVariant(F&& f)
{
    forEachVariantAt<2>(f);
    forEachVariantAt<4>(f);
}

const XPanderRow& row(int mode)
{
    return XPanderFilterEffect::modeTable[static_cast<std::size_t>(mode)];
}

// The gain is G = g / (1 + g), where g is the tangent of π · cutoff / O or its approximation. For
// a cutoff of 0.1 at twice the rate, g = tan(0.15708) = 0.15838 and G = 0.13673.
template <int O, int A>
float stageGain(float cutoff)
{
    XPanderFilter<O, A, 0> filter;
    filter.updateCoefficients(cutoff, 0.0f);
    return filter.getG();
}

} // namespace

TEST_F(XPanderCoreTest, EachApproximationGivesItsStageGainAtTheTopCutoffAndAtATenth)
{
    struct Case
    {
        const char* why;
        float cutoff;
        float gains[3]; // approximations 0, 1, 2
    };
    const Case twice[] = {
        {"0.49, the highest the voice allows: the cubic term -5x³ raises approximation 1",
         0.49f,
         {0.49210f, 0.50686f, 0.49215f}},
        {"a tenth: all close to the tangent", 0.1f, {0.13673f, 0.13689f, 0.13673f}},
    };
    for (const Case& c : twice)
    {
        EXPECT_NEAR((stageGain<2, 0>(c.cutoff)), c.gains[0], 1e-5f) << c.why;
        EXPECT_NEAR((stageGain<2, 1>(c.cutoff)), c.gains[1], 1e-5f) << c.why;
        EXPECT_NEAR((stageGain<2, 2>(c.cutoff)), c.gains[2], 1e-5f) << c.why;
    }
    // The same cutoffs at four times the rate halve the angle: 0.1 gives g = tan(0.07854) = 0.0787
    // and G = 0.07296. The smaller angle also brings the approximations closer together.
    const Case fourTimes[] = {
        {"0.49 prewarped at four times the rate", 0.49f, {0.28828f, 0.29034f, 0.28828f}},
        {"a tenth at four times", 0.1f, {0.07296f, 0.07298f, 0.07296f}},
    };
    for (const Case& c : fourTimes)
    {
        EXPECT_NEAR((stageGain<4, 0>(c.cutoff)), c.gains[0], 1e-5f) << c.why;
        EXPECT_NEAR((stageGain<4, 1>(c.cutoff)), c.gains[1], 1e-5f) << c.why;
        EXPECT_NEAR((stageGain<4, 2>(c.cutoff)), c.gains[2], 1e-5f) << c.why;
    }
    XPanderFilter<2, 2, 0> filter;
    filter.updateCoefficients(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(filter.getK(), 5.1f);
    const float G = filter.getG();
    // The feedback gain times the gain of four stages in series, as the ladder's loop sees it.
    // With G near 0.13673 the product is about 0.00178 and W about 0.9982.
    EXPECT_FLOAT_EQ(filter.getW(), 1.0f / (5.1f * G * G * G * G + 1.0f));
}

TEST_F(XPanderCoreTest, TheSaturatorsFollowTanhPeakOrFoldAsTheirModelsSay)
{
    using Tamber::Dsp::xpanderSaturate;
    EXPECT_EQ(xpanderSaturate<2>(3.5f), 1.0f) << "the fold reaches exactly 1 at 3.5";
    EXPECT_EQ(xpanderSaturate<2>(7.0f), 0.0f) << "and comes back to 0 at 7";
    // For so small an input, output divided by input is practically the slope at the origin.
    EXPECT_NEAR(xpanderSaturate<2>(1e-4f) / 1e-4f, 8.0f / 7.0f, 1e-3f) << "slope 8/7 at the origin";
    EXPECT_NEAR(xpanderSaturate<0>(1.0f), 0.76159f, 1e-5f) << "tanh 1";
    EXPECT_LT(xpanderSaturate<0>(4.9f), 1.0f);
    EXPECT_GT(xpanderSaturate<0>(5.05f), 1.0f) << "model 0 passes 1 near 4.97 and keeps rising";
    EXPECT_GT(xpanderSaturate<0>(40.0f), xpanderSaturate<0>(20.0f));

    float peak = 0.0f, peakAt = 0.0f;
    // Scans 0 to 20 in steps of 0.001. The strict comparison keeps the first of equal maxima, so a
    // flat top would report its left edge.
    for (int i = 0; i <= 20000; ++i)
    {
        const float u = static_cast<float>(i) * 0.001f;
        if (xpanderSaturate<1>(u) > peak)
        {
            peak = xpanderSaturate<1>(u);
            peakAt = u;
        }
    }
    EXPECT_NEAR(peak, 1.0f, 1e-5f);
    EXPECT_NEAR(peakAt, 4.644f, 0.01f);
    EXPECT_LT(xpanderSaturate<1>(4.0f), 1.0f);
    EXPECT_LT(xpanderSaturate<1>(6.0f), 1.0f) << "model 1 falls back beyond its peak";

    // Every model is odd, maps 0 to 0, and treats each lane as its own channel.
    for (const float u : {0.3f, 2.0f, 5.5f})
    {
        EXPECT_EQ(xpanderSaturate<0>(-u), -xpanderSaturate<0>(u));
        EXPECT_EQ(xpanderSaturate<1>(-u), -xpanderSaturate<1>(u));
        EXPECT_EQ(xpanderSaturate<2>(-u), -xpanderSaturate<2>(u));
        const Lanes both = xpanderSaturate<1>(Lanes(u, -2.0f * u));
        EXPECT_EQ(both[0], xpanderSaturate<1>(u));
        EXPECT_EQ(both[1], xpanderSaturate<1>(-2.0f * u));
    }
    EXPECT_EQ(xpanderSaturate<0>(0.0f), 0.0f);
    EXPECT_EQ(xpanderSaturate<1>(0.0f), 0.0f);
    EXPECT_EQ(xpanderSaturate<2>(0.0f), 0.0f);
}

TEST_F(XPanderCoreTest, ADecimationStageDelaysTheLaterSampleByThreeFrames)
{
    // p = 1 at frame 0: the taps of the earlier samples, one per frame.
    Decimator5<Lanes> stage;
    // These six taps sum to 0.5 and the centre tap adds the other 0.5, which gives unity gain at
    // DC. The two closing zeros check that the response really ends after six frames.
    const float taps[] = {0.013005780f, -0.063583814f, 0.30057803f, 0.30057803f, -0.063583814f, 0.013005780f, 0, 0};
    for (int frame = 0; frame < 8; ++frame)
    {
        const Lanes out = stage.process(Lanes(frame == 0 ? 1.0f : 0.0f), Lanes(0.0f));
        EXPECT_EQ(out[0], taps[frame]) << frame;
        EXPECT_EQ(out[1], taps[frame]) << frame;
    }
    // q = 1 at frame 0: the centre tap alone, three frames later.
    Decimator5<Lanes> centre;
    // The later sample of a pair is half a frame newer, so its delay of three frames falls on 2.5,
    // the middle of the six taps above. Shifting it by a frame would break the symmetry of the
    // filter.
    for (int frame = 0; frame < 8; ++frame)
    {
        const Lanes out = centre.process(Lanes(0.0f), Lanes(frame == 0 ? 1.0f : 0.0f, frame == 0 ? -1.0f : 0.0f));
        EXPECT_EQ(out[0], frame == 3 ? 0.5f : 0.0f) << frame;
        EXPECT_EQ(out[1], frame == 3 ? -0.5f : 0.0f) << frame;
    }
}

TEST_F(XPanderCoreTest, TheFourTimesDecimationDelaysAndPassesAsTwoCascadedStages)
{
    // Puts an impulse into one of the four oversampled samples of frame 0 and collects the first
    // lane of the decimated output.
    const auto run = [](int pass, int frames) {
        XPanderFilter<4, 0, 0> filter;
        std::vector<float> out;
        for (int frame = 0; frame < frames; ++frame)
        {
            Lanes o[4] = {Lanes(0.0f), Lanes(0.0f), Lanes(0.0f), Lanes(0.0f)};
            if (frame == 0)
                o[pass] = Lanes(1.0f);
            out.push_back(filter.decimate(o[0], o[1], o[2], o[3])[0]);
        }
        return out;
    };
    // The first stage runs twice per frame. Sample 1 is the later one of its first pair and leaves
    // that stage as 0.5 three runs on, in the second half of frame 1. There it is the later sample
    // for the second stage, whose centre tap gives 0.5 · 0.5 = 0.25 at frame 4.
    const auto second = run(1, 10);
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(second[static_cast<std::size_t>(frame)], frame == 4 ? 0.25f : 0.0f) << frame;

    // Sample 3 enters one run later and so leaves the first stage in the first half of frame 2. It
    // meets the six outer taps of the second stage, each halved: 0.5 · 0.01300578 = 0.00650289 at
    // frame 2, and so on to frame 7.
    const auto fourth = run(3, 10);
    const float expected[] = {0, 0, 0.00650289f, -0.0317919f, 0.150289f, 0.150289f, -0.0317919f, 0.00650289f, 0, 0};
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_NEAR(fourth[static_cast<std::size_t>(frame)], expected[frame], 1e-7f) << frame;

    XPanderFilter<4, 0, 0> filter;
    Lanes out(0.0f);
    // Twenty frames outlast the response of both stages, so the last output is the settled sum of
    // all taps.
    for (int frame = 0; frame < 20; ++frame)
        out = filter.decimate(Lanes(1.0f), Lanes(1.0f), Lanes(1.0f), Lanes(1.0f));
    EXPECT_NEAR(out[0], 1.0f, 1e-6f) << "the taps sum to 1";
}

TEST_F(XPanderCoreTest, ACleanFilterFedZerosOutputsExactlyZeroInEveryVariant)
{
    forEachVariant([]<int O, int A, int D>() {
        XPanderFilter<O, A, D> filter;
        filter.updateCoefficients(0.2f, 1.0f);
        filter.clearState();
        for (int n = 0; n < 64; ++n)
        {
            // Full resonance gives any stray offset a loop to grow in, and the exact comparison
            // would catch it. A failed ASSERT leaves just this lambda call, so the remaining
            // variants still run; the message prints the variant as three digits.
            const Lanes y = filter.processSample(row(XPanderFilterEffect::Phaser), Lanes(0.0f));
            ASSERT_EQ(y[0], 0.0f) << O << A << D;
            ASSERT_EQ(y[1], 0.0f) << O << A << D;
        }
    });
}

// Without resonance the drive's (k + 1)·1.5 undoes the ladder's loss at DC and the final
// 2/3 the 1.5: a small constant comes out as it went in through every low-pass row.
TEST_F(XPanderCoreTest, TheLowPassRowsPassASmallConstantUnchangedWithoutResonance)
{
    forEachVariant([]<int O, int A, int D>() {
        // The fold is left out because its slope at the origin is 8/7 and not 1, so a small
        // constant would not come out unchanged.
        if constexpr (D != 2)
        {
            // Relies on LP1 to LP4 being consecutive values of the mode enumeration.
            for (int mode = XPanderFilterEffect::LP1; mode <= XPanderFilterEffect::LP4; ++mode)
            {
                XPanderFilter<O, A, D> filter;
                filter.updateCoefficients(0.05f, 0.0f);
                Lanes y(0.0f);
                // 3000 frames let the low cutoff settle. An input of 0.001 keeps the saturator in
                // its straight part, where its cubic error is around 1e-9, well inside the
                // tolerance.
                for (int n = 0; n < 3000; ++n)
                    y = filter.processSample(row(mode), Lanes(0.001f, -0.001f));
                EXPECT_NEAR(y[0], 0.001f, 1e-7f) << O << A << D << " mode " << mode;
                EXPECT_NEAR(y[1], -0.001f, 1e-7f) << O << A << D << " mode " << mode;
            }
        }
    });
}

TEST_F(XPanderCoreTest, EachLaneIsItsOwnChannelThroughTheWholeCore)
{
    XPanderFilter<4, 1, 0> stereo;
    // The same core with a plain float as its sample type: one channel per filter, as a reference
    // for the two lanes.
    XPanderFilter<4, 1, 0, float> left, right;
    for (auto* filter : {&left, &right})
        filter->updateCoefficients(0.13f, 0.8f);
    stereo.updateCoefficients(0.13f, 0.8f);
    XPanderRow mixed;
    // A blend of 70 % BP2 and 30 % HP3, entry by entry, so the core is also tried with weights
    // that are no row of the table.
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = row(XPanderFilterEffect::BP2)[i] +
                   (row(XPanderFilterEffect::HP3)[i] - row(XPanderFilterEffect::BP2)[i]) * 0.3f;
    for (int n = 0; n < 300; ++n)
    {
        const float a = std::sin(0.1f * static_cast<float>(n));
        // The channels get unlike signals, a sine and a train of pulses, so that leakage between
        // the lanes would show.
        const float b = n % 17 == 0 ? 0.9f : -0.1f;
        const Lanes y = stereo.processSample(mixed, Lanes(a, b));
        ASSERT_FLOAT_EQ(y[0], left.processSample(mixed, a)) << n;
        ASSERT_FLOAT_EQ(y[1], right.processSample(mixed, b)) << n;
    }
}
