// The reverb family's cascade filter.
#include <gtest/gtest.h>

#include <cmath>

#include "dspblocks/filters/CascadeFilter.h"

using namespace Fenn::Q7M;

// Compares addresses as well as values: a new filter's sections must already point at their own
// s1, the same state that reset() brings back after use.
TEST(CascadeFilter, ConstructionIsTheResetState)
{
    CascadeFilter filter;
    EXPECT_EQ(filter.mode, 1);
    EXPECT_EQ(filter.level, 1e-8f);
    // Taken by reference because the checks compare addresses; a copied section would hold its s1
    // somewhere else.
    for (auto& s : filter.sections)
    {
        EXPECT_EQ(s.stateIn, &s.s1);
        EXPECT_EQ(s.stateOut, &s.s1);
        EXPECT_EQ(s.out, 0.0f);
    }

    filter.setRouting(6);
    filter.setCutoffResonance(0.05f, 0.5f);
    // Puts something into section 3's state, so that the zeros after reset() show clearing and not
    // just the initial values.
    filter.processSection(3, 1.0f);
    const float t = filter.t;
    filter.reset();
    EXPECT_EQ(filter.mode, 1);
    EXPECT_EQ(filter.sections[3].out, 0.0f);
    EXPECT_EQ(filter.sections[3].inputMemory, 0.0f);
    EXPECT_EQ(filter.sections[3].stateIn, &filter.sections[3].s1) << "pointers back at s1";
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
    EXPECT_EQ(filter.sections[7].stateIn, &filter.sections[7].s1);
    EXPECT_EQ(filter.sections[7].stateOut, &filter.sections[7].modeZero[0]);
}

TEST(CascadeFilter, CoefficientsFollowModeCutoffAndResonance)
{
    CascadeFilter filter;
    filter.setRouting(6);
    filter.setCutoffResonance(0.05f, 0.0f);
    // At cutoff 0.05, c is about 0.1571 and t about 0.1569, so k equals t here and the cap at 1
    // does not act.
    const float c = 3.1415927f * 0.05f;
    EXPECT_FLOAT_EQ(filter.t, c - 0.0416f * c * c * c);
    EXPECT_FLOAT_EQ(filter.damping, 1.5f);
    EXPECT_EQ(filter.m, filter.t) << "mode 6";
    EXPECT_EQ(filter.k, std::min(filter.t, 1.0f));

    filter.setRouting(1);
    filter.setCutoffResonance(0.05f, 0.0f);
    EXPECT_FLOAT_EQ(filter.m, filter.t * (1.5f - 0.5f * 1.5f)) << "modes 1 and 2 scale m above damping 1";

    filter.setCutoffResonance(0.05f, 1.0f);
    // The expected value is clamped because the level of quiet sections drifts towards -0.05 and
    // may be negative.
    EXPECT_FLOAT_EQ(filter.damping, std::max(0.0f, filter.level)) << "full resonance: no damping but the level";

    filter.setRouting(6);
    filter.setCutoffResonance(0.9f, 0.0f);
    EXPECT_LE(filter.t, 1.95f - 0.8f * filter.damping + 1e-6f)
        << "near Nyquist t is held where the sections are stable";
    // k comes from t before it is held: the raw t is about 1.89, which caps to 1, while with
    // damping 1.5 the held t is at most 0.75.
    EXPECT_EQ(filter.k, 1.0f);
}

TEST(CascadeFilter, NearSelfOscillationARingingSectionRaisesTheDamping)
{
    CascadeFilter filter;
    filter.setRouting(6);
    filter.setCutoffResonance(0.05f, 1.0f);
    EXPECT_LT(filter.damping, 0.2f);
    filter.sections[0].s1 = 10.0f; // energy 100: v = 4.95
    filter.setCutoffResonance(0.05f, 1.0f);
    EXPECT_FLOAT_EQ(filter.level, 1.0f) << "the level jumps up to v, at most 1";
    EXPECT_FLOAT_EQ(filter.damping, 1.0f);
    filter.sections[0].s1 = 0.0f;
    filter.setCutoffResonance(0.05f, 1.0f);
    // With no energy the target is -0.05, and one call covers a fifth of the way: 1 - 1.05 * 0.2 =
    // 0.79.
    EXPECT_FLOAT_EQ(filter.level, 1.0f + (-0.05f - 1.0f) * 0.2f) << "and falls back gradually";
}

TEST(CascadeFilter, AResonantSectionStaysBoundedOnLoudInput)
{
    CascadeFilter filter;
    filter.setRouting(6);
    float peak = 0.0f;
    for (int i = 0; i < 44100; ++i)
    {
        // The level and damping follow the ringing only inside this call, so it has to be repeated
        // while the signal runs. The input is a square wave that flips every 50 samples.
        if (i % 44 == 0)
            filter.setCutoffResonance(0.01f, 1.0f);
        const float x = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
        peak = std::max(peak, std::fabs(filter.processSection(0, x)));
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 100.0f);
}
