/*
 * Tests the SH101 filter core on its own, without module or voices. Coefficients are set from a
 * normalised cutoff and a resonance, then process is called sample by sample with the clip
 * constants and a slope mix. The core keeps state between calls, so comparisons between two cores
 * depend on feeding both the same history. Checks cover oscillation, the bound on the feedback,
 * the slopes, and the agreement of vector with scalar and of two steps with one.
 */
#include "modules/filters/sh101/Sh101Filter.h"
#include "dspblocks/simd/VSimd.h"

#include <gtest/gtest.h>

#include <cmath>

using Fenn::Q7M::SH101::Sh101Filter;

namespace {

constexpr float clipOffset = 0.55f;
// The reciprocal of clipOffset: 0.55 × 1.8181818 is 1.
constexpr float clipScale = 1.8181818f;

/** Peak of |y| over the samples from, to (exclusive) of an impulse of height u at f, r. */
template <int N>
float impulsePeak(float f, float r, float u, float m, int from, int to)
{
    Sh101Filter<float, N, false> filter;
    filter.setCoefficients(f, r);
    float peak = 0.0f;
    // Runs from sample 0 even when the window starts later, because the state at from depends on
    // every sample before it.
    for (int i = 0; i < to; ++i)
    {
        const float y = filter.process(i == 0 ? u : 0.0f, clipOffset, clipScale, m);
        if (i >= from)
            peak = std::fmax(peak, std::fabs(y));
    }
    return peak;
}

} // namespace

TEST(Sh101Filter, AtTheModulesLargestResonanceAnImpulseGrowsIntoABoundedOscillation)
{
    const float f = 1000.0f / 44100.0f;
    struct Case
    {
        float r;
        bool sustains;
        const char* why;
    };
    const Case cases[] = {
        {0.5f, false, "half resonance: the impulse dies away"},
        {0.828f, true, "Rez 1 of the module (1 × 0.9 × 0.92): self-oscillation"},
    };
    for (const auto& c : cases)
    {
        // Looks at the last 4100 samples of one second at 44.1 kHz. To pass 0.1 from an impulse of
        // 1e-5 the signal must have grown at least ten thousandfold, so a slow decay cannot be
        // mistaken for oscillation.
        const float late = impulsePeak<1>(f, c.r, 1e-5f, 1.0f, 40000, 44100);
        if (c.sustains)
        {
            EXPECT_GT(late, 0.1f) << c.why;
            EXPECT_LT(impulsePeak<1>(f, c.r, 1e-5f, 1.0f, 0, 44100), 7.0f) << "the clipped feedback bounds it";
        }
        else
        {
            EXPECT_LT(late, 1e-9f) << c.why;
        }
    }
}

TEST(Sh101Filter, TheFeedbackStateNeverLeavesOneWhateverTheInput)
{
    Sh101Filter<float, 2, true> filter;
    filter.setCoefficients(0.05f, 1.0f);
    for (int i = 0; i < 5000; ++i)
    {
        filter.process(i % 3 == 0 ? 1e6f : -1e6f, clipOffset, clipScale, 0.5f);
        ASSERT_LE(std::fabs(filter.getFeedbackState()), 1.0f) << i;
    }
    // Clears what the huge inputs left behind; any remainder would ring into the zero input and
    // break the exact comparison.
    filter.reset();
    filter.setCoefficients(0.2f, 0.9f);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(filter.process(0.0f, clipOffset, clipScale, 0.3f), 0.0f) << "after a reset silence stays silent";
}

TEST(Sh101Filter, TheTwoPoleAndFourPoleOutputsFallAtTwelveAndTwentyFourDecibelsAnOctave)
{
    // Gain of a small sine two and four octaves above a 200 Hz cutoff, without resonance.
    const auto gainDb = [](float hz, float m) {
        Sh101Filter<float, 1, false> filter;
        filter.setCoefficients(200.0f / 44100.0f, 0.0f);
        double in = 0, out = 0;
        for (int i = 0; i < 44100; ++i)
        {
            const float x = 1e-3f * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / 44100.0f);
            const float y = filter.process(x, clipOffset, clipScale, m);
            // Skips the first half second so the onset does not count. The sums are energies,
            // hence 10 and not 20 in front of the logarithm.
            if (i > 22050)
            {
                in += double(x) * x;
                out += double(y) * y;
            }
        }
        return 10.0 * std::log10(out / in);
    };
    EXPECT_NEAR(gainDb(800.0f, 0.0f) - gainDb(1600.0f, 0.0f), 12.0, 1.0) << "m = 0: the two-pole output";
    EXPECT_NEAR(gainDb(800.0f, 1.0f) - gainDb(1600.0f, 1.0f), 24.0, 1.5) << "m = 1: the four-pole output";
}

TEST(Sh101Filter, EachLaneOfTheVectorFormIsTheScalarFilter)
{
    Sh101Filter<VSimd<float, 2>, 4, true> stereo;
    Sh101Filter<float, 4, true> left, right;
    stereo.setCoefficients(0.03f, 0.828f);
    left.setCoefficients(0.03f, 0.828f);
    right.setCoefficients(0.03f, 0.828f);
    for (int i = 0; i < 3000; ++i)
    {
        // The lanes get unlike signals, a sine and an impulse every 50 samples, so anything
        // leaking from one lane to the other breaks the equality.
        const float a = 5.3f * std::sin(0.02f * i), b = i % 50 == 0 ? 5.3f : 0.0f;
        const VSimd<float, 2> y = stereo.process(VSimd<float, 2>(a, b), clipOffset, clipScale, 0.7f);
        ASSERT_EQ(y[0], left.process(a, clipOffset, clipScale, 0.7f)) << i;
        ASSERT_EQ(y[1], right.process(b, clipOffset, clipScale, 0.7f)) << i;
    }
}

TEST(Sh101Filter, TwoStepsAtACutoffAreOneStepAtHalfOfIt)
{
    Sh101Filter<float, 2, false> twice;
    Sh101Filter<float, 1, false> once;
    twice.setCoefficients(0.1f, 0.6f);
    once.setCoefficients(0.05f, 0.6f);
    EXPECT_EQ(twice.getA(), once.getA());
    EXPECT_EQ(twice.getB(), once.getB());
    EXPECT_EQ(twice.getC(), once.getC());
    for (int i = 0; i < 200; ++i)
    {
        const float x = i < 20 ? 1.0f : -0.3f;
        // One step of the pair that twice takes within a single call. Its result is dropped and
        // the same x is fed again, since twice holds its input over both steps; only the second
        // output is comparable.
        once.process(x, clipOffset, clipScale, 1.0f);
        ASSERT_EQ(twice.process(x, clipOffset, clipScale, 1.0f), once.process(x, clipOffset, clipScale, 1.0f)) << i;
    }
}
