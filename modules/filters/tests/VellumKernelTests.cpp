/*
 * Runs the single-precision kernels frame by frame and holds them to three kinds of reference: the
 * double-precision library filters, other kernels, or fresh instances of themselves. Each call
 * through withTap advances a kernel's state, so compared filters are stepped in lockstep, one call
 * per sample. A kernel is prepared by reset with the rate and then setParameters. The templated
 * helpers above the tests do this for several kernel types and absorb their differences in
 * interface.
 */
#include "modules/filters/vellum/VA1Filter.h"
#include "modules/filters/vellum/VAKorg35Filter.h"
#include "modules/filters/vellum/VASVFilter.h"
#include "modules/filters/vellum/VATarrowFilter.h"
#include "modules/filters/kernels/VellumDiodeKernel.h"
#include "modules/filters/kernels/VellumKorg35Kernel.h"
#include "modules/filters/kernels/VellumLadderKernel.h"
#include "modules/filters/kernels/VellumSvfKernel.h"
#include "modules/filters/kernels/VellumVa1Kernel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Znt::Filter;

namespace {

/** One frame of kernel at tap, the input in both channels; answers channel 0. */
template <class Kernel>
float frame(Kernel& kernel, std::int64_t tap, float x)
{
    // An impossible output as a marker: if withTap does not run the callback, y stays at -99 and
    // the caller's comparison fails, where a start value of 0 could pass for silence.
    float y = -99.0f;
    kernel.withTap(tap, [&](auto step) { y = step(StereoLanes(x))[0]; });
    return y;
}

// The rate goes in first because the coefficients are worked out from it when the parameters are
// set. The one-pole kernel takes no resonance, so q is ignored for it.
template <class Kernel>
void setUp(Kernel& kernel, float rate, float fc, float q)
{
    kernel.reset(rate);
    if constexpr (std::is_same_v<Kernel, VellumVa1Kernel>)
        kernel.setParameters(fc);
    else
        kernel.setParameters(fc, q);
}

/** Runs a test signal through every tap of a fresh kernel and checks silence afterwards. */
template <class Kernel>
void expectSilenceAfterReset()
{
    for (int tap = 0; tap < Kernel::numTaps; ++tap)
    {
        Kernel kernel;
        setUp(kernel, 48000.0f, 3000.0f, 8.0f);
        // A square wave with a period of ten frames, loud enough to fill the state before the
        // reset. The zeros that follow are compared exactly, so even a tiny remainder in the state
        // fails.
        for (int i = 0; i < 100; ++i)
            frame(kernel, tap, i % 10 < 5 ? 0.9f : -0.9f);
        kernel.reset(48000.0f);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(frame(kernel, tap, 0.0f), 0.0f) << "tap " << tap << ", frame " << i;
    }
}

/** Compares a kernel's tap with a library filter's tap (single against double precision). */
template <class Kernel, class Library>
void expectTheLibrarysRecurrence(std::int64_t tap, Vellum::FilterTap libraryTap, double q, bool saturate = false)
{
    Kernel kernel;
    setUp(kernel, 44100.0f, 900.0f, static_cast<float>(q));
    // Only the state-variable kernel is switched here. For the others saturate reaches just the
    // library, and their callers leave it at false.
    if constexpr (std::is_same_v<Kernel, VellumSvfKernel>)
        kernel.setSemEnabled(saturate);
    Library library;
    library.reset(44100.0);
    Vellum::FilterParams p;
    p.fc = 900.0;
    p.Q = q;
    p.saturate = saturate;
    library.setParameters(p);
    for (int i = 0; i < 400; ++i)
    {
        // A slow sine plus a jump of 0.5 at frames 0, 100, 200 and 300, so that both smooth and
        // abrupt input are compared. Rounding differences can build up through the feedback, hence
        // a tolerance of 2e-4 instead of equality.
        const float x = 0.3f * std::sin(0.05f * i) + (i % 100 == 0 ? 0.5f : 0.0f);
        ASSERT_NEAR(frame(kernel, tap, x), library.processSample(x)[libraryTap], 2e-4)
            << "tap " << tap << ", frame " << i;
    }
}

} // namespace

TEST(VellumKernels, AfterAResetSilenceGivesZeroOnEveryTap)
{
    expectSilenceAfterReset<VellumVa1Kernel>();
    expectSilenceAfterReset<VellumSvfKernel>();
    expectSilenceAfterReset<VellumKorg35Kernel>();
    expectSilenceAfterReset<VellumLadderKernel>();
    expectSilenceAfterReset<VellumDiodeKernel>();
}

TEST(VellumKernels, TheyFollowTheLibrarysRecurrencesInSinglePrecision)
{
    using Vellum::FilterTap;
    for (int tap = 0; tap < 4; ++tap)
    {
        // The position in each of these lists is the kernel's tap number, so the order matters:
        // tap 2 of the one-pole kernel, for example, is checked against APF1.
        const FilterTap taps[] = {Vellum::LPF1, Vellum::HPF1, Vellum::APF1, Vellum::ANM_LPF1};
        expectTheLibrarysRecurrence<VellumVa1Kernel, Vellum::VA1Filter>(tap, taps[tap], 1.0);
    }
    // The kernel's tanh voicing is the library's saturated filter.
    const FilterTap svfTaps[] = {Vellum::LPF2, Vellum::HPF2, Vellum::BPF2, Vellum::BSF2, Vellum::ANM_LPF2};
    for (int tap = 0; tap < 5; ++tap)
        expectTheLibrarysRecurrence<VellumSvfKernel, Vellum::VASVFilter>(tap, svfTaps[tap], 4.0, true);
    const FilterTap korgTaps[] = {Vellum::LPF2, Vellum::HPF2, Vellum::ANM_LPF2};
    for (int tap = 0; tap < 3; ++tap)
        expectTheLibrarysRecurrence<VellumKorg35Kernel, Vellum::VAKorg35Filter>(tap, korgTaps[tap], 7.0);
    const FilterTap ladderTaps[] = {Vellum::LPF1, Vellum::LPF2, Vellum::LPF3, Vellum::LPF4};
    for (int tap = 0; tap < 4; ++tap)
        expectTheLibrarysRecurrence<VellumLadderKernel, Vellum::VATarrowFilter>(tap, ladderTaps[tap], 6.0);
}

TEST(VellumKernels, TheLadderClosesItsLoopThroughTheAnalogMatchedCouplingOnPurpose)
{
    VellumLadderKernel kernel;
    setUp(kernel, 44100.0f, 5000.0f, 8.0f);
    Vellum::VATarrowFilter library;
    library.reset(44100.0);
    Vellum::FilterParams p;
    p.fc = 5000.0;
    p.Q = 8.0;
    library.setParameters(p);
    double difference = 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        // Keeps the largest gap between the two impulse responses over 200 frames. The test
        // demands a gap above 1e-3, five times the tolerance of the recurrence test, so making the
        // kernel agree with the library here would fail it.
        difference = std::fmax(difference, std::fabs(frame(kernel, 7, x) - library.processSample(x)[Vellum::ANM_LPF4]));
    }
    EXPECT_GT(difference, 1e-3) << "no second ladder: the resonant loop runs through the matched stages";
}

TEST(VellumKernels, WithoutResonanceTheLadderAndDiodeHaveNoFeedbackOrBassCompensation)
{
    VellumLadderKernel ladder;
    setUp(ladder, 44100.0f, 1200.0f, 1.0f);
    // Full bass compensation is set on purpose: with a mapped resonance of 0 it must still leave a
    // plain cascade, which the comparison with four one-poles in series checks.
    ladder.setBassCompensation(1.0f);
    EXPECT_EQ(ladder.getMappedResonance(), 0.0f);
    VellumVa1Kernel stages[4];
    for (auto& stage : stages)
        setUp(stage, 44100.0f, 1200.0f, 1.0f);
    for (int i = 0; i < 300; ++i)
    {
        const float x = 0.5f * std::sin(0.03f * i);
        float y = x;
        for (auto& stage : stages)
            y = frame(stage, 0, y);
        ASSERT_NEAR(frame(ladder, 3, x), y, 1e-6f) << "four cascaded one-pole low-passes, frame " << i;
    }
    VellumDiodeKernel diode;
    setUp(diode, 44100.0f, 1200.0f, 1.0f);
    EXPECT_EQ(diode.getMappedResonance(), 0.0f);
}

TEST(VellumKernels, TheStateVariableKernelDropsItsDampingAtFullResonanceAndClipsCubically)
{
    VellumSvfKernel svf;
    setUp(svf, 44100.0f, 1000.0f, 10.0f);
    EXPECT_NEAR(svf.getMappedResonance(), 25.507f, 1e-3f);
    // Exact equality: whatever damping contributes to rho has to be 0 at a q of 10, not merely
    // small.
    EXPECT_EQ(svf.getRho(), svf.getG());

    VellumSvfKernel clipped;
    setUp(clipped, 44100.0f, 300.0f, 6.0f);
    // The kernel is not reset between the taps, so tap 2 starts from the state that 2000 frames of
    // the step left behind.
    for (int tap : {0, 2})
        for (int i = 0; i < 2000; ++i)
            ASSERT_LE(std::fabs(frame(clipped, tap, 10.0f)), 1.0f) << "a step of 10 never takes bp or lp past 1";
}

TEST(VellumKernels, TheOnePolesLowAndHighPassAddUpToTheInput)
{
    // Two kernels are needed because reading both taps from one would advance its state twice per
    // sample.
    VellumVa1Kernel low, high;
    setUp(low, 44100.0f, 2500.0f, 1.0f);
    setUp(high, 44100.0f, 2500.0f, 1.0f);
    for (int i = 0; i < 500; ++i)
    {
        const float x = std::sin(0.3f * i) * (i % 3 == 0 ? 1.0f : 0.2f);
        ASSERT_NEAR(frame(low, 0, x) + frame(high, 1, x), x, 1e-6f) << i;
    }
}

TEST(VellumKernels, ANewRateRecomputesTheCoefficientsAtTheNextParameters)
{
    VellumVa1Kernel kernel, fresh;
    setUp(kernel, 44100.0f, 5000.0f, 1.0f);
    const float before = kernel.getAlpha();
    kernel.reset(96000.0f);
    // The same cutoff as before, on purpose: a kernel that skipped the work for an unchanged
    // cutoff would keep the coefficient of 44100 Hz.
    kernel.setParameters(5000.0f);
    setUp(fresh, 96000.0f, 5000.0f, 1.0f);
    EXPECT_NE(kernel.getAlpha(), before);
    EXPECT_EQ(kernel.getAlpha(), fresh.getAlpha()) << "the cutoff is right at the new rate, not off by the ratio";
}

TEST(VellumKernels, EachLaneRunsItsOwnChannel)
{
    VellumDiodeKernel stereo, left, right;
    for (auto* k : {&stereo, &left, &right})
    {
        setUp(*k, 44100.0f, 700.0f, 9.0f);
        k->setBassCompensation(0.4f);
    }
    for (int i = 0; i < 500; ++i)
    {
        const float a = std::sin(0.01f * i), b = i % 40 == 0 ? 1.0f : 0.0f;
        StereoLanes y;
        // Calls withTap directly because frame feeds one value to both channels and returns
        // channel 0 alone. The two reference kernels each get one of the signals that way.
        stereo.withTap(6, [&](auto step) { y = step(StereoLanes(a, b)); });
        ASSERT_EQ(y[0], frame(left, 6, a)) << i;
        ASSERT_EQ(y[1], frame(right, 6, b)) << i;
    }
}

TEST(VellumKernels, ATapOutsideTheTableRunsNothing)
{
    VellumKorg35Kernel kernel;
    setUp(kernel, 44100.0f, 1000.0f, 2.0f);
    bool ran = false;
    // The Korg35 taps compared above are 0 to 2, so 3 is the first index past them and -1 the
    // nearest below. Both must be refused through the return value, without calling the step.
    EXPECT_FALSE(kernel.withTap(3, [&](auto) { ran = true; }));
    EXPECT_FALSE(kernel.withTap(-1, [&](auto) { ran = true; }));
    EXPECT_FALSE(ran);
}
