// The reverb family's cascade filter and allpass diffuser.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/effects/shared/AllpassDiffuser6.h"
#include "dsplib/effects/shared/CascadeFilter.h"

using namespace Fenn::Q7M;

TEST(CascadeFilter, ConstructionIsTheResetState)
{
    CascadeFilter filter;
    EXPECT_EQ(filter.mode, 1);
    EXPECT_EQ(filter.level, 1e-8f);
    for (auto& s : filter.sections)
    {
        EXPECT_EQ(s.stateIn, &s.s1);
        EXPECT_EQ(s.stateOut, &s.s1);
        EXPECT_EQ(s.out, 0.0f);
    }

    // Mode, pointers and section memory are all moved away from their initial values first, so
    // that reset has something to undo.
    filter.setRouting(6);
    filter.setCutoffResonance(0.05f, 0.5f);
    filter.processSection(3, 1.0f);
    const float t = filter.t;
    filter.reset();
    EXPECT_EQ(filter.mode, 1);
    EXPECT_EQ(filter.sections[3].out, 0.0f);
    EXPECT_EQ(filter.sections[3].inputMemory, 0.0f);
    EXPECT_EQ(filter.sections[3].stateIn, &filter.sections[3].s1) << "pointers back at s1";
    // Compared exactly: reset must leave t untouched, so a caller need not set the cutoff again
    // after it.
    EXPECT_EQ(filter.t, t) << "the coefficients stay";
}

TEST(CascadeFilter, RoutingAimsEachSectionsPointersAtItsOwnFields)
{
    CascadeFilter filter;
    filter.setRouting(6);
    for (auto& s : filter.sections)
    {
        EXPECT_EQ(s.stateIn, &s.out);
        EXPECT_EQ(s.stateOut, &s.inputMemory);
    }
    filter.setRouting(0);
    // Mode 0 reads from s1 as the reset state does; only the write pointer differs.
    EXPECT_EQ(filter.sections[7].stateIn, &filter.sections[7].s1);
    EXPECT_EQ(filter.sections[7].stateOut, &filter.sections[7].modeZero[0]);
}

TEST(CascadeFilter, CoefficientsFollowModeCutoffAndResonance)
{
    CascadeFilter filter;
    filter.setRouting(6);
    filter.setCutoffResonance(0.05f, 0.0f);
    // Worked through: c is about 0.15708, the cubic term takes off about 0.00016, and t comes to
    // about 0.1569.
    const float c = 3.1415927f * 0.05f;
    EXPECT_FLOAT_EQ(filter.t, c - 0.0416f * c * c * c);
    EXPECT_FLOAT_EQ(filter.damping, 1.5f);
    EXPECT_EQ(filter.m, filter.t) << "mode 6";
    EXPECT_EQ(filter.k, std::min(filter.t, 1.0f));

    filter.setRouting(1);
    // Coefficients are computed again after the routing change because m depends on the mode: with
    // damping 1.5 the factor is 1.5 - 0.75 = 0.75, where mode 6 takes t as it is.
    filter.setCutoffResonance(0.05f, 0.0f);
    EXPECT_FLOAT_EQ(filter.m, filter.t * (1.5f - 0.5f * 1.5f)) << "modes 1 and 2 scale m above damping 1";

    filter.setCutoffResonance(0.05f, 1.0f);
    // The level can drift below zero, since with silent sections it falls towards -0.05; the max
    // keeps the damping from following it there.
    EXPECT_FLOAT_EQ(filter.damping, std::max(0.0f, filter.level)) << "full resonance: no damping but the level";

    filter.setRouting(6);
    filter.setCutoffResonance(0.9f, 0.0f);
    // Before the limit t would be about 1.887 (c = 2.827). With damping 1.5 the bound is 1.95 -
    // 1.2 = 0.75.
    EXPECT_LE(filter.t, 1.95f - 0.8f * filter.damping + 1e-6f) << "near Nyquist t is held where the sections are stable";
    // k is 1 although the held t is lower, so it follows the t from before the limit, capped at 1.
    EXPECT_EQ(filter.k, 1.0f);
}

TEST(CascadeFilter, NearSelfOscillationARingingSectionRaisesTheDamping)
{
    CascadeFilter filter;
    filter.setRouting(6);
    filter.setCutoffResonance(0.05f, 1.0f);
    EXPECT_LT(filter.damping, 0.2f);
    // The state is written directly because the level is worked out from the sections' stored
    // values when the coefficients are set, not while audio is processed.
    filter.sections[0].s1 = 10.0f; // energy 100: v = 4.95
    filter.setCutoffResonance(0.05f, 1.0f);
    EXPECT_FLOAT_EQ(filter.level, 1.0f) << "the level jumps up to v, at most 1";
    EXPECT_FLOAT_EQ(filter.damping, 1.0f);
    filter.sections[0].s1 = 0.0f;
    filter.setCutoffResonance(0.05f, 1.0f);
    // One call moves the level a fifth of the way towards -0.05, the value for zero energy: 1 -
    // 1.05 * 0.2 = 0.79.
    EXPECT_FLOAT_EQ(filter.level, 1.0f + (-0.05f - 1.0f) * 0.2f) << "and falls back gradually";
}

TEST(CascadeFilter, AResonantSectionStaysBoundedOnLoudInput)
{
    CascadeFilter filter;
    filter.setRouting(6);
    float peak = 0.0f;
    for (int i = 0; i < 44100; ++i)
    {
        // The level that tames the resonance is updated by setCutoffResonance, so the call is
        // repeated every 44 samples, as a running effect would do; one call at the start would
        // leave the damping fixed.
        if (i % 44 == 0)
            filter.setCutoffResonance(0.01f, 1.0f);
        // A full-scale square wave with a period of 100 samples.
        const float x = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
        peak = std::max(peak, std::fabs(filter.processSection(0, x)));
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 100.0f);
}

namespace {

// A diffuser of length 2048 with the delays of a small reverb and every gain g.
void setUp(AllpassDiffuser6& d, float g)
{
    // The length goes first because delays are held to at most length - 1; the longest here, 908
    // plus one, fits easily.
    d.setLength(2048);
    const float delays[6] = {142.0f, 107.0f, 379.0f, 277.0f, 908.0f, 672.0f};
    for (int k = 0; k < 6; ++k)
    {
        d.setDelay(k, delays[k]);
        d.setGain(k, g);
    }
}

} // namespace

TEST(AllpassDiffuser6, KeepsAnImpulsesEnergy)
{
    AllpassDiffuser6 d;
    setUp(d, 0.2f);
    double energy = 0.0;
    // An allpass chain changes only phase, so the squared output of a unit impulse must sum to 1.
    // The long run lets the recirculating tail die away before the sum is judged.
    for (int i = 0; i < 200000; ++i)
    {
        const float y = d.process(i == 0 ? 1.0f : 0.0f);
        energy += static_cast<double>(y) * y;
    }
    EXPECT_NEAR(energy, 1.0, 1e-4);
}

TEST(AllpassDiffuser6, DelaysAreWholeSamplesPlusOneHeldInsideTheLine)
{
    struct Case
    {
        float x;
        std::int32_t delay;
        const char* reason;
    };
    const Case cases[] = {
        {0.0f, 1, "zero is one sample"},
        {9.7f, 10, "truncated, plus one"},
        {-5.0f, 1, "negative is one sample"},
        {1e9f, 99, "at most length - 1"},
        {std::nanf(""), 1, "NaN is one sample"},
    };
    AllpassDiffuser6 d;
    d.setLength(100);
    for (const Case& c : cases)
    {
        d.setDelay0(c.x);
        EXPECT_EQ(d.getDelay(0), c.delay) << c.reason;
    }
    // 90 becomes 91 samples, which fits a line of 100; shortening the line to 50 must pull it down
    // to 49 without another setDelay.
    d.setDelay5(90.0f);
    d.setLength(50);
    EXPECT_EQ(d.getDelay(5), 49) << "a shorter line holds the delays inside it";
}

TEST(AllpassDiffuser6, AnImpulseComesOutAfterTheStageDelaysAndTheThirdOutputIsKept)
{
    AllpassDiffuser6 d;
    d.setLength(64);
    for (int k = 0; k < 6; ++k)
    {
        d.setDelay(k, 1.0f); // 2 samples
        d.setGain(k, 0.0f);  // plain delays
    }
    std::vector<float> out;
    std::vector<float> third;
    for (int i = 0; i < 16; ++i)
    {
        out.push_back(d.process(i == 0 ? 1.0f : 0.0f));
        // thirdOutput belongs to the latest process call, so it is read right after it. With two
        // samples per stage the impulse shows there at index 6 and at the end at index 12.
        third.push_back(d.thirdOutput());
    }
    EXPECT_FLOAT_EQ(out[12], 1.0f) << "six stages of two samples";
    EXPECT_FLOAT_EQ(third[6], 1.0f) << "three stages of two samples";

    d.clear();
    EXPECT_EQ(d.process(0.0f), 0.0f) << "cleared lines give silence";
}

TEST(AllpassDiffuser6, WithoutALineTheInputPasses)
{
    AllpassDiffuser6 d;
    // No setLength has been called, so there is no memory to run through and the sample must come
    // back unchanged.
    EXPECT_EQ(d.process(0.5f), 0.5f);
}
