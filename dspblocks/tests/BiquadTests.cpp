/*
 * Tests a two-pole filter section from its design formulas to its sample loop. Designs are judged
 * by evaluating the transfer function from the coefficients the section reports, while processing
 * is compared with difference equations written out beside it in double precision. The later cases
 * cover what survives a change: a new sample rate clears the states and redesigns a typed section,
 * whereas a fast update or a copied design leaves the states running.
 */
#include "dspblocks/filters/BiquadFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using Biquad = Tamber::Dsp::BiquadFilter<float, float>;

namespace {

using std::numbers::pi;

// |H| in dB of the section's current coefficients at a frequency.
double magnitudeDb(const Biquad& f, double hz)
{
    // z1 is one sample of delay at the probed frequency: 1 at DC and -1 at Nyquist. The feedback
    // coefficients are added in the denominator, so they carry the sign that the difference
    // equation subtracts, and the leading one is taken as 1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / f.getSampleRate());
    const std::complex<double> z2 = z1 * z1;
    const auto num = double(f.getB0()) + double(f.getB1()) * z1 + double(f.getB2()) * z2;
    const auto den = 1.0 + double(f.getA1()) * z1 + double(f.getA2()) * z2;
    return 20.0 * std::log10(std::abs(num / den));
}

struct DesignCase
{
    const char* why;
    int type;
    float frequency, q, gainDb;
    double probeHz;
    double expectedDb;
    double toleranceDb;
};

} // namespace

TEST(Biquad, GenericDesignsHaveTheirTextbookGains)
{
    // A new section runs at 44100, which puts Nyquist at 22050. The far band-pass probe lies a
    // factor of 100 below the centre, where the gain is about 0.01 / q = 0.005, or -46 dB. The
    // notch accepts anything from -120 to -40 dB, because its zero at the centre is exact only up
    // to float rounding.
    const DesignCase cases[] = {
        {"low-pass is 3 dB down at its corner with q = 1/sqrt 2", Biquad::LowPass, 1000, 0.70710677f, 0, 1000, -3.0103,
         0.01},
        {"low-pass passes DC", Biquad::LowPass, 1000, 0.70710677f, 0, 0, 0, 1e-4},
        {"high-pass is 3 dB down at its corner", Biquad::HighPass, 2000, 0.70710677f, 0, 2000, -3.0103, 0.01},
        {"high-pass passes Nyquist", Biquad::HighPass, 2000, 0.70710677f, 0, 22050, 0, 1e-4},
        {"band-pass peaks at 0 dB at its centre", Biquad::BandPass, 3000, 2, 0, 3000, 0, 1e-3},
        {"band-pass falls 6 dB per octave far below", Biquad::BandPass, 3000, 2, 0, 30, -46.0, 0.5},
        {"notch cuts deep at its centre", Biquad::Notch, 1000, 1, 0, 1000, -80, 40},
        {"notch passes DC", Biquad::Notch, 1000, 1, 0, 0, 0, 1e-4},
        {"peak boost reaches its gain at the centre", Biquad::Peak, 1000, 1, 6, 1000, 6, 0.01},
        {"peak cut reaches its gain at the centre", Biquad::Peak, 1000, 1, -9, 1000, -9, 0.01},
        {"low shelf boost lifts DC by its gain", Biquad::LowShelf, 300, 0.70710677f, 6, 0, 6, 0.01},
        {"low shelf cut lowers DC by its gain", Biquad::LowShelf, 300, 0.70710677f, -6, 0, -6, 0.01},
        {"low shelf leaves Nyquist alone", Biquad::LowShelf, 300, 0.70710677f, 6, 22050, 0, 0.01},
        {"high shelf boost lifts Nyquist by its gain", Biquad::HighShelf, 5000, 0.70710677f, 4, 22050, 4, 0.01},
        {"high shelf cut lowers Nyquist by its gain", Biquad::HighShelf, 5000, 0.70710677f, -4, 22050, -4, 0.01},
        {"high shelf leaves DC alone", Biquad::HighShelf, 5000, 0.70710677f, -4, 0, 0, 0.01},
    };
    for (const auto& c : cases)
    {
        Biquad f;
        f.setDesign(c.type, c.frequency, c.q, c.gainDb);
        EXPECT_NEAR(magnitudeDb(f, c.probeHz), c.expectedDb, c.toleranceDb) << c.why;
    }
}

TEST(Biquad, TypeNoneAndUnknownTypesLeaveCoefficientsFromOutsideAlone)
{
    for (const int type : {int(Biquad::None), 8, -1})
    {
        Biquad f;
        // Five different values make a swapped or overwritten coefficient show up in the checks.
        f.setCoefficients(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
        f.setDesign(type, 1000, 1, 3);
        EXPECT_FLOAT_EQ(f.getB0(), 0.1f) << type;
        EXPECT_FLOAT_EQ(f.getB2(), 0.3f) << type;
        EXPECT_FLOAT_EQ(f.getA2(), 0.5f) << type;
    }
}

TEST(Biquad, ProcessingFollowsTheDifferenceEquationPerChannel)
{
    Biquad f;
    f.setDesign(Biquad::Peak, 1500, 0.8f, 5);
    const std::vector<float> x = {1, 0.5f, -0.25f, 0, 0.75f, -1, 0, 0, 0.1f, 0};
    // Direct form I with the same coefficients gives the same output.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (const float in : x)
    {
        const double y = f.getB0() * in + f.getB1() * x1 + f.getB2() * x2 - f.getA1() * y1 - f.getA2() * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        EXPECT_NEAR(f.process(in, 1), y, 1e-5);
    }
    // Channel 0 was never touched.
    EXPECT_EQ(f.getState1(0), 0.0f);
    EXPECT_EQ(f.getState2(0), 0.0f);
    EXPECT_NE(f.getState1(1), 0.0f);
}

TEST(Biquad, ANewSampleRateClearsTheStatesAndKeepsTheFrequencyBelowNyquist)
{
    Biquad f;
    f.setDesign(Biquad::LowPass, 30000, 0.70710677f, 0); // above 44100's Nyquist, kept until the rate is set
    // One sample makes the states non-zero, so that the clearing below can be seen.
    f.process(1.0f, 0);
    f.setSampleRate(48000);
    EXPECT_EQ(f.getState1(0), 0.0f);
    EXPECT_EQ(f.getState2(0), 0.0f);
    EXPECT_FLOAT_EQ(f.getInverseSampleRate(), 1.0f / 48000);
    // 30000 Hz is pulled down to 0.499 * 48000 = 23952 Hz. Nearer to Nyquist the tangent in the
    // design would grow without bound.
    EXPECT_NEAR(f.getFrequency(), 0.499f * 48000, 0.01);
    EXPECT_TRUE(std::isfinite(magnitudeDb(f, 1000)));
}

TEST(Biquad, ASectionSetFromOutsideKeepsItsCoefficientsOnARateChange)
{
    Biquad f;
    // Without a design type there is nothing to recompute for the new rate, so the plain gain of
    // 0.5 survives and turns 2 into 1.
    f.setCoefficients(0.5f, 0, 0, 0, 0);
    f.setSampleRate(96000);
    EXPECT_FLOAT_EQ(f.getB0(), 0.5f);
    EXPECT_FLOAT_EQ(f.process(2.0f, 0), 1.0f);
}

TEST(Biquad, TheFastUpdateGivesTheDesignsOfTheRationalTangent)
{
    struct Case
    {
        const char* why;
        int type;
        float gainDb;
        float b0, b1, b2, a1, a2;
    };
    // The numbers show how the designs relate. The boost's b1 equals the low-pass a1, as both
    // share their poles. The cut swaps numerator and denominator of the boost, so the two b0
    // values multiply to 1: 1.0806451 * 0.9253733.
    const Case cases[] = {
        {"low-pass", Biquad::LowPass, 0, 0.0035862f, 0.0071725f, 0.0035862f, -1.8235971f, 0.8379421f},
        {"peak boost keeps the poles of the pass designs", Biquad::Peak, 6, 1.0806451f, -1.8235971f, 0.7572970f,
         -1.8235971f, 0.8379421f},
        {"peak cut is the mirror of the boost", Biquad::Peak, -6, 0.9253733f, -1.6875080f, 0.7754092f, -1.6875080f,
         0.7007824f},
    };
    for (const Case& c : cases)
    {
        Biquad f;
        f.setSampleRate(48000);
        f.setDesignFast(c.type, 1000, 0.7071f, c.gainDb);
        EXPECT_NEAR(f.getB0(), c.b0, 5e-7f) << c.why;
        EXPECT_NEAR(f.getB1(), c.b1, 5e-7f) << c.why;
        EXPECT_NEAR(f.getB2(), c.b2, 5e-7f) << c.why;
        EXPECT_NEAR(f.getA1(), c.a1, 5e-7f) << c.why;
        EXPECT_NEAR(f.getA2(), c.a2, 5e-7f) << c.why;
    }
}

TEST(Biquad, TheFastUpdateDiffersFromTheExactOneOnlyThroughTheTangent)
{
    Biquad fast, exact;
    fast.setSampleRate(48000);
    exact.setSampleRate(48000);
    fast.setDesignFast(Biquad::LowPass, 1000, 0.7071f, 0);
    exact.setDesign(Biquad::LowPass, 1000, 0.7071f, 0);
    // The exact design at the frequency whose tangent the approximation gives.
    const float K = Tamber::Dsp::fastPrewarp(1000.0f / 48000.0f);
    EXPECT_NEAR(K, 0.0626f, 1e-4f);
    EXPECT_NEAR(std::tan(3.1415927f / 48.0f), 0.0655435f, 1e-6f);
    Biquad matched;
    matched.setSampleRate(48000);
    // Turning K back into a frequency gives atan(0.0626) / pi * 48000, roughly 955 Hz. An exact
    // design there must match the fast design for 1000 Hz, which shows that the tangent is the
    // only source of difference.
    matched.setDesign(Biquad::LowPass, std::atan(K) / 3.1415927f * 48000.0f, 0.7071f, 0);
    EXPECT_NEAR(matched.getB0(), fast.getB0(), 1e-7f);
    EXPECT_NEAR(matched.getA1(), fast.getA1(), 1e-6f);
    EXPECT_NEAR(matched.getA2(), fast.getA2(), 1e-6f);
    EXPECT_GT(exact.getB0(), fast.getB0()) << "the approximation reads low, so the fast cutoff lands lower";
}

TEST(Biquad, TheFastUpdateKeepsTheStatesAndLeavesTypeNoneAlone)
{
    Biquad f;
    f.setDesignFast(Biquad::LowPass, 2000, 0.70710677f, 0);
    f.process(1.0f, 0);
    const float state = f.getState1(0);
    // The cutoff moves from 2000 to 3000 Hz with no sample in between, so any change in the state
    // could only come from the update itself.
    f.setDesignFast(Biquad::LowPass, 3000, 0.70710677f, 0);
    EXPECT_EQ(f.getState1(0), state) << "a moving cutoff does not reset the filter";

    Biquad none;
    none.setCoefficients(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    none.setDesignFast(Biquad::None, 1000, 1, 3);
    EXPECT_FLOAT_EQ(none.getB1(), 0.2f);
    EXPECT_FLOAT_EQ(none.getA1(), 0.4f);
}

TEST(Biquad, TheFastTangentStaysFiniteUpToNyquist)
{
    // The true tangent at 0.499 of the rate is about 318; the approximation reaches only 46.8, but
    // it stays finite there.
    EXPECT_NEAR(Tamber::Dsp::fastPrewarp(0.499f), 46.8f, 0.1f);
    EXPECT_EQ(Tamber::Dsp::fastPrewarp(0.0f), 0.0f);
    Biquad f;
    f.setSampleRate(44100);
    f.setDesignFast(Biquad::HighPass, 0.499f * 44100, 0.70710677f, 0);
    EXPECT_TRUE(std::isfinite(f.getB0()) && std::isfinite(f.getA1()) && std::isfinite(f.getA2()));
}

TEST(Biquad, TheStereoBlockAddsEachChannelsOutputWithAnAlternatingGuard)
{
    Biquad f;
    f.setDesign(Biquad::Peak, 800, 4, 30);
    f.setDenormalGuard(1e-3f); // large enough to show where it goes
    const std::vector<float> left = {1, 0.5f, -0.25f, 0, 0.75f}, right = {0, -1, 0.5f, 0.25f, 0};
    // The outputs start at different non-zero values, so overwriting them or mixing up the
    // channels would be noticed.
    std::vector<float> outLeft(5, 2.0f), outRight(5, -1.0f);
    // Two blocks: the states and the guard's sign carry over.
    f.processAdd(left.data(), right.data(), outLeft.data(), outRight.data(), 3, 0.5f);
    f.processAdd(left.data() + 3, right.data() + 3, outLeft.data() + 3, outRight.data() + 3, 2, 0.5f);

    // The transposed direct form with the guard added to each second state, channel by channel.
    double s1[2] = {0, 0}, s2[2] = {0, 0};
    double guard = 1e-3;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const float in[2] = {left[i], right[i]};
        const float out[2] = {outLeft[i], outRight[i]};
        const float held[2] = {2.0f, -1.0f};
        for (int c = 0; c < 2; ++c)
        {
            const double y = f.getB0() * in[c] + s1[c];
            // s1 needs the old s2, so it has to be updated first. The guard enters through s2 and
            // reaches the output two samples later.
            s1[c] = f.getB1() * in[c] - f.getA1() * y + s2[c];
            s2[c] = f.getB2() * in[c] - f.getA2() * y + guard;
            EXPECT_NEAR(out[c], held[c] + 0.5 * y, 1e-4)
                << "added to what the output held, frame " << i << " channel " << c;
        }
        // The sign flips once per frame, after both channels have used it, so left and right get
        // the same guard.
        guard = -guard;
    }
    EXPECT_NEAR(f.getState2(0), s2[0], 1e-4);
    EXPECT_NEAR(f.getState2(1), s2[1], 1e-4);
    EXPECT_FLOAT_EQ(f.getDenormalGuard(), -1e-3f) << "five frames flip it five times, across both blocks";

    std::vector<float> untouched(5, 7.0f);
    f.processAdd(left.data(), right.data(), untouched.data(), untouched.data(), 0, 1.0f);
    EXPECT_EQ(untouched, std::vector<float>(5, 7.0f)) << "an empty block changes nothing";
    EXPECT_FLOAT_EQ(f.getDenormalGuard(), -1e-3f);
}

TEST(Biquad, ACopiedDesignKeepsTheCopysRateAndStates)
{
    Biquad source, copy;
    copy.setSampleRate(48000);
    copy.setCoefficients(1, 0, 0, 0, 0);
    copy.process(1.0f, 1);
    const float state = copy.getState1(1);
    source.setDesignFast(Biquad::Peak, 1200, 3, 30);
    // The coefficients are taken over as they are, although they were designed for 44100. Until
    // the rate is set again, the 1200 Hz peak sits near 1200 * 48000 / 44100 = 1306 Hz in the
    // copy.
    copy.copyDesign(source);
    EXPECT_EQ(copy.getType(), int(Biquad::Peak));
    EXPECT_EQ(copy.getFrequency(), 1200.0f);
    EXPECT_EQ(copy.getQ(), 3.0f);
    EXPECT_EQ(copy.getGainDb(), 30.0f);
    EXPECT_EQ(copy.getB0(), source.getB0());
    EXPECT_EQ(copy.getB2(), source.getB2());
    EXPECT_EQ(copy.getA1(), source.getA1());
    EXPECT_EQ(copy.getA2(), source.getA2());
    EXPECT_EQ(copy.getSampleRate(), 48000.0f);
    EXPECT_EQ(copy.getState1(1), state) << "the copy goes on from where it was";
    // Setting the rate the section already has still triggers the redesign.
    copy.setSampleRate(48000);
    EXPECT_NE(copy.getB0(), source.getB0())
        << "a rate change redesigns the copied type exactly, at the copy's own rate";
}
