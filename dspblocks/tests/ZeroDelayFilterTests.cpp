// The zero-delay-feedback family: one-pole, state-variable filter, Korg35 pair and the
// diode ladder, all writing the one FilterOutputs record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dspblocks/filters/DiodeLadderFilter.h"
#include "dspblocks/filters/Korg35FilterPair.h"
#include "dspblocks/filters/TptOnePole.h"
#include "dspblocks/filters/TptStateVariableFilter.h"

using namespace Fenn::Q7M;
using Slot = FilterOutputs::Slot;
using TestSupport::Q7Signals::sine;
using TestSupport::Q7Signals::toneAmplitude;

namespace {

using TestSupport::rate;

/** The amplitude of a unit sine at frequency after a block passes a filter's slot. */
template <class Filter>
float gainAt(Filter& filter, Slot slot, double frequency)
{
    // The filter is not reset here. State left by an earlier measurement runs into this one and
    // has to die away in the first 4410 samples, which are discarded.
    const auto input = sine(8820, frequency, rate, 1.0f);
    std::vector<float> output;
    for (float x : input)
        output.push_back(filter.process(x)[slot]);
    // The last 4410 samples: past the transient, a whole number of periods for the tones used.
    return toneAmplitude(TestSupport::Q7Signals::slice(output, 4410, 4410), frequency, rate);
}

} // namespace

TEST(TptOnePole, AtCutoffZeroTheStateHoldsAndTheLowPassIsTheState)
{
    TptOnePole pole;
    pole.init(rate);
    pole.setCutoff(0.0f);
    pole.setState(0.25f);
    // With G at 0 no input reaches the state, so the low-pass stays at 0.25 and the high-pass is
    // the rest of the input: 1 gives 0.75 and -3 gives -3.25.
    for (float x : {1.0f, -3.0f, 0.5f})
    {
        const auto& out = pole.process(x);
        EXPECT_EQ(pole.G, 0.0f);
        EXPECT_EQ(out[Slot::LowPass1], 0.25f);
        EXPECT_EQ(out[Slot::HighPass1], x - 0.25f);
        EXPECT_EQ(pole.state, 0.25f);
    }
}

TEST(TptOnePole, ItsResponsesMeetAtTheCutoffAndTheAllPassKeepsTheLevel)
{
    TptOnePole pole;
    pole.init(rate);
    pole.setCutoff(1000.0f);
    EXPECT_NEAR(gainAt(pole, Slot::LowPass1, 1000.0), std::sqrt(0.5), 0.01) << "-3 dB at the cutoff";
    EXPECT_NEAR(gainAt(pole, Slot::HighPass1, 1000.0), std::sqrt(0.5), 0.01);
    EXPECT_NEAR(gainAt(pole, Slot::AllPass1, 5000.0), 1.0, 0.01);
    // Ten times the cutoff gives an analogue one-pole a gain of 1 / sqrt(101), about 0.0995; the
    // bound leaves a little room above that.
    EXPECT_LT(gainAt(pole, Slot::LowPass1, 10000.0), 0.11f);

    const float G = pole.G;
    pole.setCutoff(1000.0f);
    EXPECT_EQ(pole.G, G) << "the same cutoff computes nothing";
    // NaN equals nothing, itself included, so comparing it with the stored cutoff cannot report an
    // unchanged setting.
    pole.setCutoff(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(pole.G)) << "a NaN always recomputes";
}

TEST(TptStateVariableFilter, QFollowsTheResonanceAndDampingLeavesTheLoopAboveQ249)
{
    TptStateVariableFilter svf;
    svf.init(rate);
    // The resonance argument runs from 1 to 2 and not from 0: 1 gives Q 0.707 and 2 gives Q 25.
    svf.setCutoffQ(1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(svf.Q, 0.707f);
    EXPECT_FLOAT_EQ(svf.rho, 1.0f / 0.707f + svf.g) << "damping in the loop";
    EXPECT_NEAR(gainAt(svf, Slot::LowPass2, 1000.0), 0.707, 0.01);
    EXPECT_NEAR(gainAt(svf, Slot::BandPass2, 1000.0), 0.707, 0.01) << "the band-pass peaks at Q";
    // The band-stop has its null at the cutoff, so what is left there is transient and rounding.
    EXPECT_LT(gainAt(svf, Slot::BandStop2, 1000.0), 0.01f);

    svf.setCutoffQ(1000.0f, 2.0f);
    EXPECT_FLOAT_EQ(svf.Q, 25.0f);
    // The two coefficients part ways here: rho drops 1 / Q while alpha0 keeps it, so they cannot
    // be derived from each other above the threshold.
    EXPECT_EQ(svf.rho, svf.g) << "above Q 24.9 the damping term leaves the loop";
    EXPECT_FLOAT_EQ(svf.alpha0, 1.0f / (1.0f + svf.g / 25.0f + svf.g * svf.g)) << "alpha0 keeps 1 / Q";
}

TEST(TptStateVariableFilter, ACutoffAtHalfTheRateIsHeldAt049AndStaysFinite)
{
    TptStateVariableFilter svf;
    svf.init(rate);
    // The tangent that warps a cutoff grows without bound towards half the rate, so the cutoff is
    // held just below it.
    svf.setCutoffQ(0.5f * rate, 1.2f);
    EXPECT_FLOAT_EQ(svf.cutoff, 0.49f * rate);
    EXPECT_TRUE(std::isfinite(svf.g));
    float last = 0.0f;
    for (float x : TestSupport::Q7Signals::noise(4096))
        last = svf.process(x)[Slot::LowPass2Matched];
    // The last sample is enough: an infinity or NaN in the state feeds back and would still be
    // there.
    EXPECT_TRUE(std::isfinite(last));

    svf.setCutoffQ(0.0f, 1.0f);
    EXPECT_EQ(svf.sigma, 0.0f) << "the Nyquist match of a zero cutoff is its limit, not 0 / 0";
}

TEST(Korg35FilterPair, ResonanceGainRunsFrom0707To199AndTheFirstSetAfterInitComputes)
{
    Korg35FilterPair pair;
    pair.init(rate);
    // -1 lies outside the range of cutoffs, so it cannot match the first value set, even 0.
    EXPECT_EQ(pair.cutoff, -1.0f);
    pair.setCutoffResonance(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(pair.K, 0.707f);
    EXPECT_EQ(pair.cutoff, 0.0f) << "computed although both arguments are the zero defaults";
    EXPECT_EQ(pair.alpha0, 1.0f);
    // This pair takes its cutoff as a fraction of the rate, unlike the other filters here, which
    // take Hz. Its resonance runs from 0 to 1.
    pair.setCutoffResonance(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(pair.K, 1.99f);

    pair.init(rate);
    EXPECT_EQ(pair.cutoff, -1.0f) << "init forgets the cutoff, so the same values compute again";
}

TEST(Korg35FilterPair, TheLowPassIsTheSecondStagesPlainLowPassForEveryK)
{
    for (const float r : {0.0f, 0.5f, 1.0f})
    {
        // A new pair for each resonance, so no state carries over from the previous K.
        Korg35FilterPair pair;
        pair.init(rate);
        pair.setCutoffResonance(0.02f, r);
        for (float x : TestSupport::Q7Signals::noise(512, 0.5f, 3))
        {
            const auto& out = pair.process(x);
            // B's own output is read after the pair has processed the same sample. Any scaling by
            // K on the way to LowPass2 would break the equality.
            ASSERT_FLOAT_EQ(out[Slot::LowPass2], pair.B.outputs[Slot::LowPass1]) << r;
        }
    }
}

TEST(Korg35FilterPair, ACutoffAtHalfTheRateIsHeldAt049AndStaysFinite)
{
    Korg35FilterPair pair;
    pair.init(rate);
    pair.setCutoffResonance(0.5f, 0.3f);
    EXPECT_FLOAT_EQ(pair.cutoff, 0.49f);
    EXPECT_TRUE(std::isfinite(pair.G));
    float sum = 0.0f;
    for (float x : TestSupport::Q7Signals::noise(4096))
    {
        const auto& out = pair.process(x);
        // Once a term is infinite or NaN the sum can no longer become finite, so one check after
        // the loop covers both outputs of all samples.
        sum += out[Slot::LowPass2] + out[Slot::HighPass2];
    }
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(Korg35FilterPair, SetStatePresetsAllSixStages)
{
    Korg35FilterPair pair;
    pair.init(rate);
    pair.setState(0.5f);
    for (const TptOnePole* stage : {&pair.A, &pair.B, &pair.C, &pair.D, &pair.E, &pair.F})
        EXPECT_EQ(stage->state, 0.5f);
}

TEST(DiodeLadderFilter, WithoutResonanceTheLoopIsOpenAndTheSameSettingsComputeNothing)
{
    DiodeLadderFilter ladder;
    ladder.init(rate);
    ladder.setCutoffResonance(1000.0f, 1.0f);
    // Resonance 1 is the bottom of this range and gives a feedback gain K of 0; resonance 2 gives
    // 17.
    EXPECT_EQ(ladder.K, 0.0f);
    EXPECT_EQ(ladder.alpha0, 1.0f);
    EXPECT_EQ(ladder.passbandCompensation, 0.0f);
    const float passband = gainAt(ladder, Slot::LowPass4, 100.0);
    EXPECT_GT(passband, 0.5f);
    // 10000 Hz is one decade above the cutoff. The bound asks for 40 dB, half of the ideal slope,
    // which leaves room for the soft knee of the ladder.
    EXPECT_LT(gainAt(ladder, Slot::LowPass4, 10000.0), 0.01f * passband) << "four poles: 80 dB a decade";

    ladder.setCutoffResonance(1000.0f, 2.0f);
    EXPECT_FLOAT_EQ(ladder.K, 17.0f);
    // A marker planted in a coefficient: had the next call computed anything for this stage, 123
    // would be overwritten.
    ladder.stages[0].beta = 123.0f;
    ladder.setCutoffResonance(1000.0f, 2.0f);
    EXPECT_EQ(ladder.stages[0].beta, 123.0f) << "the same cutoff and resonance leave the coefficients alone";
}

TEST(DiodeLadderFilter, StrongResonanceRingsAtTheCutoff)
{
    DiodeLadderFilter ladder;
    ladder.init(rate);
    // The peak against the passband: the loop also lowers the passband, as in the circuit.
    float peakiness[2];
    for (int i = 0; i < 2; ++i)
    {
        ladder.init(rate);
        ladder.setCutoffResonance(1000.0f, i == 0 ? 1.0f : 1.9f);
        const float atCutoff = gainAt(ladder, Slot::LowPass4, 1000.0);
        // Dividing by the gain at 100 Hz cancels the level the loop takes from the passband, so
        // the two resonances can be compared by the height of their peaks.
        peakiness[i] = atCutoff / gainAt(ladder, Slot::LowPass4, 100.0);
    }
    EXPECT_GT(peakiness[1], 4.0f * peakiness[0]);
}
